// Defaults of the sanitizer builds (ORV_SANITIZE). Each executable's entry file includes this
// once; in other builds it is empty.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
// The leak checker's default suppressions, so that the address sanitizer build ends with the
// program's own exit code, also for a user who runs it without options: memory that GLib (its
// type system in libgobject, interned strings, thread pools) and fontconfig (its configuration
// and caches) allocate once per process and keep until it ends; and libpulse, the PulseAudio
// client under GStreamer's PulseAudio source and device provider, whose memory still held at
// exit (about 70 KB after a recording from a PulseAudio server) comes from its own allocator
// only. A leak through any other library, or the program's own, is still reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libfontconfig.so\n"
           "leak:libpulse.so\n";
}
#endif
