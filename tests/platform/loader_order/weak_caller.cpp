// Calls a function that it does not name a library for, where one is defined: the library that needs it defines it.
extern "C" __attribute__((visibility("default"), weak)) int tarv_weak_hook();

extern "C" __attribute__((visibility("default"))) int tarv_weak_caller_answer() {
    return tarv_weak_hook ? tarv_weak_hook() : -1;
}
