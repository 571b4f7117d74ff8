// Gives a library whose needing_answer returns CALLED(), plus ALSO() where that is defined; HOOK
// adds tarv_weak_hook.
extern "C" __attribute__((visibility("default"))) int CALLED();
#ifdef ALSO
extern "C" __attribute__((visibility("default"))) int ALSO();
#endif

extern "C" __attribute__((visibility("default"))) int needing_answer() {
#ifdef ALSO
    return CALLED() + ALSO();
#else
    return CALLED();
#endif
}

#ifdef HOOK
extern "C" __attribute__((visibility("default"))) int tarv_weak_hook() {
    return 42;
}
#endif
