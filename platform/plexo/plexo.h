/* plexo: the media-graph framework's C interface.
 *
 * Every object is a reference-counted opaque handle. Whatever a new, get, remove or as call
 * returns carries one reference for the caller (release it with plexo_release); the
 * exceptions are plexo_objectGetContext and user data, which are borrowed. Handles passed to
 * callbacks are borrowed for the duration of the call.
 *
 * Failing calls return 0 or null and set the calling thread's last error of the context
 * involved (plexo_getLastError); getters with a default return the default. A handle that
 * is not a live object of the expected kind is an error (PLEXO_ERROR_INVALIDARG or
 * PLEXO_ERROR_WRONGTYPE), never a crash. Text is UTF-8.
 *
 * Failures are written to the context's log, naming the call. An answer of "nothing" is
 * not: an empty list (plexo_listRemoveFirst), a missing table entry (plexo_tableGet,
 * plexo_tableGetFract, plexo_tableRemove) and a port without a description set the last
 * error only, since readers poll with them. */
#ifndef PLEXO_PLEXO_H
#define PLEXO_PLEXO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
/* C++ callers get the natural conversions (a table is a value, a fraction a number). */
struct PlexoObject {};
struct PlexoContext : PlexoObject {};
struct PlexoGraph : PlexoObject {};
struct PlexoNode : PlexoObject {};
struct PlexoPort : PlexoObject {};
struct PlexoConnector : PlexoObject {};
struct PlexoPlugin : PlexoObject {};
struct PlexoLog : PlexoObject {};
struct PlexoValue : PlexoObject {};
struct PlexoTable : PlexoValue {};
struct PlexoList : PlexoValue {};
struct PlexoString : PlexoValue {};
struct PlexoData : PlexoValue {};
struct PlexoNumber : PlexoValue {};
struct PlexoFract : PlexoNumber {};
extern "C" {
#else
typedef struct PlexoObject PlexoObject;
typedef struct PlexoContext PlexoContext;
typedef struct PlexoGraph PlexoGraph;
typedef struct PlexoNode PlexoNode;
typedef struct PlexoPort PlexoPort;
typedef struct PlexoConnector PlexoConnector;
typedef struct PlexoPlugin PlexoPlugin;
typedef struct PlexoLog PlexoLog;
typedef struct PlexoValue PlexoValue;
typedef struct PlexoTable PlexoTable;
typedef struct PlexoList PlexoList;
typedef struct PlexoString PlexoString;
typedef struct PlexoData PlexoData;
typedef struct PlexoNumber PlexoNumber;
typedef struct PlexoFract PlexoFract;
#endif

typedef uint64_t PlexoID; /* node, port and connection identifiers; 0 is none */

/* Result codes. */
enum {
    PLEXO_OK = 0,
    PLEXO_ERROR_NOMEM = 1,
    PLEXO_ERROR_INVALIDARG = 2,
    PLEXO_ERROR_NOTFOUND = 3,
    PLEXO_ERROR_WRONGTYPE = 4,
    PLEXO_ERROR_CANNOTUNLOCK = 5,
    PLEXO_ERROR_LOCKED = 6,
    PLEXO_ERROR_LISTFULL = 7,
    PLEXO_ERROR_LISTEMPTY = 8,
    PLEXO_ERROR_DESCRIPTIONMISMATCH = 9,
    PLEXO_ERROR_CONNECTDENIED = 10,
    PLEXO_ERROR_MAXCONNECTIONSREACHED = 11,
    PLEXO_ERROR_LOADMODULE = 12,
    PLEXO_ERROR_INVALIDMODULE = 13,
    PLEXO_ERROR_INITDECODER = 14,
    PLEXO_ERROR_INITENCODER = 15,
    PLEXO_ERROR_INITCODEC = 16,
    PLEXO_ERROR_NOTENOUGHDATA = 17,
    PLEXO_ERROR_OPENFILE = 18,
    PLEXO_ERROR_CANNOTBUILDGRAPH = 19,
    PLEXO_ERROR_CREATEDIR = 20,
    PLEXO_ERROR_INVALIDDATA = 21,
    PLEXO_ERROR_MISSINGENTRY = 22,
    PLEXO_ERROR_READ = 23,
    PLEXO_ERROR_WRITE = 24,
    PLEXO_ERROR_MISSINGFUNCTION = 25,
    PLEXO_ERROR_CONNECTCAUSESREDUNDANCY = 26,
    PLEXO_ERROR_PORTDISABLED = 27,
    PLEXO_ERROR_FAILED = 28, /* failed without a more specific reason */
    PLEXO_ERROR_CREATEPROCESS = 29,
    PLEXO_ERROR_TIMEOUT = 30,
    PLEXO_ERROR_CREATEPIPE = 31,
    PLEXO_ERROR_PROCESSENDED = 32,
    PLEXO_ERROR_DECODE = 33,
    PLEXO_ERROR_ENCODE = 34,
    PLEXO_ERROR_GENERICIO = 35,
    PLEXO_ERROR_CREATEVENT = 36,
    PLEXO_ERROR_CONNECTPIPE = 37,
    PLEXO_ERROR_FRACTOVERFLOW = 38,
    PLEXO_ERROR_NODEFAILED = 39 /* a node's own error; details in the graph's status table */
};

/* Value types (plexo_valueGetType). */
enum {
    PLEXO_TYPE_NONE = 0,
    PLEXO_TYPE_INT = 1,
    PLEXO_TYPE_DOUBLE = 2,
    PLEXO_TYPE_FRACT = 3,
    PLEXO_TYPE_STRING = 4,
    PLEXO_TYPE_DATA = 5,
    PLEXO_TYPE_TABLE = 6,
    PLEXO_TYPE_LIST = 7
};

typedef int (*PlexoNodeWorkFunc)(PlexoNode* node);
typedef int (*PlexoNodeCommandFunc)(PlexoNode* node, PlexoTable* command);
typedef void (*PlexoNodeDestroyFunc)(PlexoNode* node);
typedef int (*PlexoPortConnectFunc)(PlexoPort* port, PlexoConnector* connector);
typedef void (*PlexoPortDestroyFunc)(PlexoPort* port);
typedef int (*PlexoConnectorWorkFunc)(PlexoConnector* connector);
typedef void (*PlexoConnectorDisconnectFunc)(PlexoConnector* connector);
typedef PlexoID (*PlexoPluginCreateNodeFunc)(PlexoPlugin* plugin, PlexoGraph* graph);
typedef void (*PlexoPluginDestroyFunc)(PlexoPlugin* plugin);

/* ---- objects ---------------------------------------------------------------------- */
int plexo_addRef(void* object);          /* non-zero on success */
int plexo_release(void* object);         /* non-zero on success; null is a no-op success */
PlexoContext* plexo_objectGetContext(void* object); /* borrowed */

/* ---- context ---------------------------------------------------------------------- */
int plexo_create(PlexoContext** outContext); /* PLEXO_OK or a result code */
void plexo_destroy(PlexoContext* context);   /* gives up the creator's reference */
int plexo_getLastError(PlexoContext* context); /* null: the thread's last error of any call */
void plexo_setLastError(PlexoContext* context, int result);
const char* plexo_getResultMessage(int result); /* static text, never null */
PlexoLog* plexo_getLog(PlexoContext* context);
PlexoString* plexo_logGetText(PlexoLog* log);
int plexo_logClear(PlexoLog* log);
int plexo_logWrite(PlexoLog* log, const char* line);
PlexoTable* plexo_contextGetStatusTable(PlexoContext* context); /* the live table */

/* ---- plug-ins and modules --------------------------------------------------------- */
int plexo_loadPluginModule(PlexoContext* context, const char* moduleName);
PlexoPlugin* plexo_newPlugin(PlexoContext* context, const char* name);
PlexoPlugin* plexo_findPluginWithName(PlexoContext* context, const char* name);
PlexoList* plexo_getPluginNameList(PlexoContext* context); /* list of strings */
PlexoString* plexo_pluginGetName(PlexoPlugin* plugin);
int plexo_pluginSetUserData(PlexoPlugin* plugin, void* userData);
void* plexo_pluginGetUserData(PlexoPlugin* plugin);
int plexo_pluginSetDestroyFunc(PlexoPlugin* plugin, PlexoPluginDestroyFunc func);
int plexo_pluginSetDirectCreateNodeFunc(PlexoPlugin* plugin, PlexoPluginCreateNodeFunc func);
int plexo_pluginSetDescription(PlexoPlugin* plugin, PlexoTable* description);
PlexoTable* plexo_pluginGetDescription(PlexoPlugin* plugin); /* null when none */
int plexo_pluginAddDecodeFileExtension(PlexoPlugin* plugin, const char* extension,
                                       const char* mimeType);
PlexoList* plexo_pluginGetDecodeFileExtensions(PlexoPlugin* plugin); /* tables */
int plexo_formatGetCodecs(const char* format, const char** outVideoCodec,
                          const char** outAudioCodec);

/* ---- graphs ----------------------------------------------------------------------- */
PlexoGraph* plexo_newGraph(PlexoContext* context, int flags);
PlexoNode* plexo_graphAddNewNode(PlexoGraph* graph, const char* name);
PlexoID plexo_graphDirectCreateNode(PlexoGraph* graph, const char* typeName, int flags);
PlexoID plexo_graphDirectCreateNodeInBox(PlexoGraph* graph, const char* typeName, int flags);
int plexo_graphAddNewStaticCommandNode(PlexoGraph* graph, const char* command, PlexoTable* table,
                                       const char* nodeName, PlexoNode** outNode);
PlexoID plexo_graphFindNode(PlexoGraph* graph, const char* name);
PlexoID plexo_graphFindNodePort(PlexoGraph* graph, PlexoID node, const char* portName);
PlexoNode* plexo_graphGetNode(PlexoGraph* graph, PlexoID node);
PlexoPort* plexo_graphGetPort(PlexoGraph* graph, PlexoID port);
PlexoID plexo_graphCreateConnection(PlexoGraph* graph, PlexoID portA, PlexoID portB);
int plexo_graphRemoveConnection(PlexoGraph* graph, PlexoID connection);
int plexo_graphWork(PlexoGraph* graph);
int plexo_graphGetFinishedForNow(PlexoGraph* graph);
int plexo_graphDoNodeCommand(PlexoGraph* graph, PlexoID node, PlexoTable* command);
PlexoTable* plexo_graphGetStatusTable(PlexoGraph* graph); /* the live table */
PlexoString* plexo_graphToXMLString(PlexoGraph* graph);

/* ---- nodes ------------------------------------------------------------------------ */
PlexoID plexo_nodeGetID(PlexoNode* node);
PlexoString* plexo_nodeGetName(PlexoNode* node);
PlexoGraph* plexo_nodeGetGraph(PlexoNode* node);
int plexo_nodeSetUserData(PlexoNode* node, void* userData);
void* plexo_nodeGetUserData(PlexoNode* node);
int plexo_nodeSetWorkFunc(PlexoNode* node, PlexoNodeWorkFunc func);
int plexo_nodeSetCommandFunc(PlexoNode* node, PlexoNodeCommandFunc func);
int plexo_nodeSetDestroyFunc(PlexoNode* node, PlexoNodeDestroyFunc func);
int plexo_nodeSetFinishedForNow(PlexoNode* node, int finished);
int plexo_nodeGetFinishedForNow(PlexoNode* node);
PlexoPort* plexo_nodeAddNewPort(PlexoNode* node, int output, const char* name);
PlexoPort* plexo_nodeFindPort(PlexoNode* node, const char* name);

/* ---- ports and connectors --------------------------------------------------------- */
PlexoID plexo_portGetID(PlexoPort* port);
PlexoString* plexo_portGetName(PlexoPort* port);
int plexo_portIsOutput(PlexoPort* port);
PlexoNode* plexo_portGetNode(PlexoPort* port);
int plexo_portSetDescription(PlexoPort* port, PlexoValue* description); /* table or list of tables */
PlexoValue* plexo_portGetDescription(PlexoPort* port); /* null when none */
PlexoTable* plexo_portGetWantedDescription(PlexoPort* port);
int plexo_portSetUserData(PlexoPort* port, void* userData);
void* plexo_portGetUserData(PlexoPort* port);
int plexo_portSetDestroyFunc(PlexoPort* port, PlexoPortDestroyFunc func);
int plexo_portSetMinConnections(PlexoPort* port, int count);
int plexo_portSetMaxConnections(PlexoPort* port, int count); /* -1: any number */
int plexo_portGetConnectionCount(PlexoPort* port);
PlexoConnector* plexo_portGetConnector(PlexoPort* port, int index);
int plexo_portSetOnConnectFunc(PlexoPort* port, PlexoPortConnectFunc func);

PlexoList* plexo_portConnectorGetQueue(PlexoConnector* connector);
PlexoPort* plexo_portConnectorGetPort(PlexoConnector* connector);
PlexoPort* plexo_portConnectorGetRemotePort(PlexoConnector* connector);
int plexo_portConnectorSetUserData(PlexoConnector* connector, void* userData);
void* plexo_portConnectorGetUserData(PlexoConnector* connector);
int plexo_portConnectorSetDisconnectFunc(PlexoConnector* connector,
                                         PlexoConnectorDisconnectFunc func);
int plexo_portConnectorSetWorkFunc(PlexoConnector* connector, PlexoConnectorWorkFunc func);

/* ---- values ----------------------------------------------------------------------- */
int plexo_valueGetType(PlexoValue* value);
PlexoValue* plexo_valueClone(PlexoValue* value); /* deep for tables and lists */
int plexo_valueCompare(PlexoValue* a, PlexoValue* b); /* <0, 0, >0; incomparable: 0 + error */
PlexoValue* plexo_asValue(void* object);
PlexoTable* plexo_asTable(void* object);
PlexoList* plexo_asList(void* object);
PlexoString* plexo_asString(void* object);
PlexoData* plexo_asData(void* object);
PlexoNumber* plexo_asNumber(void* object);
PlexoFract* plexo_asFract(void* object);

PlexoNumber* plexo_newInt(PlexoContext* context, int64_t value);
PlexoNumber* plexo_newDouble(PlexoContext* context, double value);
PlexoFract* plexo_newFract(PlexoContext* context, int64_t integralPart, int64_t numerator,
                           int64_t denominator);
int64_t plexo_numberGetInt(PlexoNumber* number, int64_t defaultValue);
double plexo_numberGetDouble(PlexoNumber* number, double defaultValue);
PlexoFract* plexo_numberToFract(PlexoNumber* number);
PlexoNumber* plexo_numberAdd(PlexoNumber* a, PlexoNumber* b);
PlexoNumber* plexo_numberMul(PlexoNumber* a, PlexoNumber* b);
PlexoNumber* plexo_numberInvert(PlexoNumber* number);
int64_t plexo_fractGetIntegralPart(PlexoFract* fract);
int64_t plexo_fractGetNumerator(PlexoFract* fract);
int64_t plexo_fractGetDenominator(PlexoFract* fract);

PlexoString* plexo_newString(PlexoContext* context, const char* utf8);
const char* plexo_stringGetValue(PlexoString* string); /* valid while the string lives */
const uint16_t* plexo_stringToUTF16(PlexoString* string); /* zero-terminated, same lifetime */

PlexoData* plexo_newData(PlexoContext* context, const void* bytes, size_t size); /* copies */
/* Data over bytes the caller keeps unchanged until release(opaque) is called: once, when the
   last reference goes (on the thread that drops it), or at once when no data can be made. */
PlexoData* plexo_newBorrowedData(PlexoContext* context, const void* bytes, size_t size,
                                 void (*release)(void* opaque), void* opaque);
const void* plexo_dataGetReadPtr(PlexoData* data);
size_t plexo_dataGetSize(PlexoData* data);

/* ---- tables ----------------------------------------------------------------------- */
PlexoTable* plexo_newTable(PlexoContext* context);
int plexo_tableSet(PlexoTable* table, const char* key, PlexoValue* value); /* keeps a reference */
int plexo_tableSetInt(PlexoTable* table, const char* key, int64_t value);
int plexo_tableSetDouble(PlexoTable* table, const char* key, double value);
int plexo_tableSetFract(PlexoTable* table, const char* key, int64_t integralPart,
                        int64_t numerator, int64_t denominator);
int plexo_tableSetString(PlexoTable* table, const char* key, const char* utf8);
int plexo_tableSetData(PlexoTable* table, const char* key, const void* bytes, size_t size);
PlexoValue* plexo_tableGet(PlexoTable* table, const char* key); /* null when missing */
int plexo_tableHas(PlexoTable* table, const char* key);
int plexo_tableRemove(PlexoTable* table, const char* key);
int64_t plexo_tableGetInt(PlexoTable* table, const char* key, int64_t defaultValue);
double plexo_tableGetDouble(PlexoTable* table, const char* key, double defaultValue);
PlexoFract* plexo_tableGetFract(PlexoTable* table, const char* key); /* null when missing */
/* The text stays valid while the table keeps this entry. */
const char* plexo_tableGetString(PlexoTable* table, const char* key, const char* defaultValue);
/* Non-zero when the key holds data; the bytes stay valid while the table keeps this entry. */
int plexo_tableGetData(PlexoTable* table, const char* key, const void** outBytes,
                       size_t* outSize);
int plexo_tableGetEntryCount(PlexoTable* table);
PlexoString* plexo_tableGetKey(PlexoTable* table, int index);

/* ---- lists ------------------------------------------------------------------------ */
PlexoList* plexo_newList(PlexoContext* context);
int plexo_listAdd(PlexoList* list, PlexoValue* value); /* keeps a reference */
PlexoValue* plexo_listRemoveFirst(PlexoList* list);    /* null when empty */
PlexoValue* plexo_listGetEntry(PlexoList* list, int index);
int plexo_listGetEntryCount(PlexoList* list);
int plexo_listSetMaxEntryCount(PlexoList* list, int count); /* 0 or less: no limit */
int plexo_listGetMaxEntryCount(PlexoList* list);
int plexo_listClear(PlexoList* list);

#ifdef __cplusplus
}
#endif

#endif
