// Orvanta's entry point. No arguments, options or environment variables are read.
#include "app/sanitizer_defaults.h"
#include "app/startup.h"

int main() {
    return orv::RunProgram();
}
