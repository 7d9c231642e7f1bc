// Names of the result codes; callers print them in error reports.
#include "Result.h"

namespace plexo {

// Turns a numeric result code into its constant's name by indexing a fixed array, and gives a
// fallback name for codes outside it.
const char* resultName(int result) {
    // The position is the code, so the order has to follow the numeric values in plexo.h: a name
    // inserted in the middle would shift the names of all codes after it. The strings are
    // literals, so callers may keep the pointer and must not free it.
    static const char* const names[] = {
        "PLEXO_OK",
        "PLEXO_ERROR_NOMEM",
        "PLEXO_ERROR_INVALIDARG",
        "PLEXO_ERROR_NOTFOUND",
        "PLEXO_ERROR_WRONGTYPE",
        "PLEXO_ERROR_CANNOTUNLOCK",
        "PLEXO_ERROR_LOCKED",
        "PLEXO_ERROR_LISTFULL",
        "PLEXO_ERROR_LISTEMPTY",
        "PLEXO_ERROR_DESCRIPTIONMISMATCH",
        "PLEXO_ERROR_CONNECTDENIED",
        "PLEXO_ERROR_MAXCONNECTIONSREACHED",
        "PLEXO_ERROR_LOADMODULE",
        "PLEXO_ERROR_INVALIDMODULE",
        "PLEXO_ERROR_INITDECODER",
        "PLEXO_ERROR_INITENCODER",
        "PLEXO_ERROR_INITCODEC",
        "PLEXO_ERROR_NOTENOUGHDATA",
        "PLEXO_ERROR_OPENFILE",
        "PLEXO_ERROR_CANNOTBUILDGRAPH",
        "PLEXO_ERROR_CREATEDIR",
        "PLEXO_ERROR_INVALIDDATA",
        "PLEXO_ERROR_MISSINGENTRY",
        "PLEXO_ERROR_READ",
        "PLEXO_ERROR_WRITE",
        "PLEXO_ERROR_MISSINGFUNCTION",
        "PLEXO_ERROR_CONNECTCAUSESREDUNDANCY",
        "PLEXO_ERROR_PORTDISABLED",
        "PLEXO_ERROR_FAILED",
        "PLEXO_ERROR_CREATEPROCESS",
        "PLEXO_ERROR_TIMEOUT",
        "PLEXO_ERROR_CREATEPIPE",
        "PLEXO_ERROR_PROCESSENDED",
        "PLEXO_ERROR_DECODE",
        "PLEXO_ERROR_ENCODE",
        "PLEXO_ERROR_GENERICIO",
        "PLEXO_ERROR_CREATEVENT",
        "PLEXO_ERROR_CONNECTPIPE",
        "PLEXO_ERROR_FRACTOVERFLOW",
        "PLEXO_ERROR_NODEFAILED",
    };
    // With 40 names, code 39 gives PLEXO_ERROR_NODEFAILED, while 40 and -1 give the fallback
    // instead of reading outside the array.
    if (result < 0 || result >= static_cast<int>(sizeof names / sizeof names[0]))
        return "PLEXO_ERROR_UNKNOWN";
    return names[result];
}

} // namespace plexo
