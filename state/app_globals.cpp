/*
 * Hands every caller the same state record, built on first use.
 */
#include "state/app_globals.h"

namespace orv {

AppGlobals& App() {
    static AppGlobals globals;
    return globals;
}

}  // namespace orv
