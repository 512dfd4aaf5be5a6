// A libxlsxwriter workbook written to a file of its own in the per-user
// private temporary folder and read back as bytes, for the writers that
// hand a workbook on as bytes (and write the destination atomically
// themselves).  The scratch file goes with the object.
#pragma once

#include <xlsxwriter.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace results {

class ScratchWorkbook {
public:
    // A new empty workbook in "<stem>-<random>.xlsx"; std::runtime_error
    // when libxlsxwriter cannot make it.
    explicit ScratchWorkbook(std::string_view stem);
    // Frees a workbook that was never finished, without writing it.
    ~ScratchWorkbook();
    ScratchWorkbook(const ScratchWorkbook&) = delete;
    ScratchWorkbook& operator=(const ScratchWorkbook&) = delete;

    // The open workbook; null after finish().
    lxw_workbook* get() const { return book_; }

    // Writes and closes the workbook (once) and answers the file's bytes.
    // A file that cannot be created or zipped: std::filesystem::filesystem_error;
    // any other failure of the writer: std::runtime_error.
    std::string finish();

private:
    std::filesystem::path file_;
    std::string tmpdir_;
    lxw_workbook* book_ = nullptr;
};

}  // namespace results
