// The result record is header-only (its readers outside the solver library
// must not need to link it); this unit checks that the header stands alone.
#include "solver/result.hpp"
