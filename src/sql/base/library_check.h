// The check that this build can load a shared library, free what the library allocated from the allocator, and catch
// the library's exceptions down to their exact class: the test library "dummy_combo" is loaded and exercised.
#pragma once

namespace tarv {

/// Runs the check after the version block when TARV_LOADDUMMYCOMBO starts with '1'; otherwise does nothing. Prints
/// one line per step on the standard output and ends the process with exit code -1 at the first fatal failure.
void quimb_smoke_test_if_asked();

/// The check itself, of the test library or another of that contract.
void quimb_smoke_test(const char* library_name);

}  // namespace tarv
