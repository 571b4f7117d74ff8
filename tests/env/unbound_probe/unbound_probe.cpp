// Calls a function that nothing defines, as a library built against a newer dependency than the one installed does.
extern "C" int unbound_probe_missing_function();

extern "C" int unbound_probe_call() {
    return unbound_probe_missing_function();
}
