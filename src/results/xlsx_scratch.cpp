#include "results/xlsx_scratch.hpp"

#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/os/os.hpp"

namespace results {

namespace fs = std::filesystem;

ScratchWorkbook::ScratchWorkbook(std::string_view stem) {
    const fs::path folder = platform::os::private_temp_dir("quorvane");
    std::random_device rd;
    file_ = folder / (std::string(stem) + "-" + std::to_string(rd()) + std::to_string(rd()) + ".xlsx");
    tmpdir_ = folder.string();
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = tmpdir_.data();
    options.use_zip64 = LXW_FALSE;
    book_ = workbook_new_opt(file_.c_str(), &options);
    if (!book_) throw std::runtime_error("the workbook could not be made");
}

ScratchWorkbook::~ScratchWorkbook() {
    if (book_) lxw_workbook_free(book_);
    std::error_code ec;
    fs::remove(file_, ec);
}

std::string ScratchWorkbook::finish() {
    lxw_workbook* b = book_;
    book_ = nullptr;
    if (!b) throw std::runtime_error("the workbook was already written");
    const lxw_error e = workbook_close(b);
    if (e == LXW_ERROR_CREATING_XLSX_FILE || e == LXW_ERROR_CREATING_TMPFILE || e == LXW_ERROR_ZIP_FILE_OPERATION) {
        throw fs::filesystem_error(std::string("the workbook could not be written: ") + lxw_strerror(e), file_,
                                   std::make_error_code(std::errc::io_error));
    }
    if (e != LXW_NO_ERROR) throw std::runtime_error(std::string("the workbook could not be written: ") + lxw_strerror(e));
    return platform::os::read_file(file_);
}

}  // namespace results
