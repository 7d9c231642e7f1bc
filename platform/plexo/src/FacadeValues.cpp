// C functions: values, numbers, strings, data, tables and lists.
#include "Facade.h"

#include <functional>

#include "List.h"
#include "Table.h"

using namespace plexo;
using namespace plexo::facade;

namespace {

// Fractions have no kind of their own: they are Number objects with the type Fract. The kind check
// therefore lets integers and doubles through, and the second test is what stops them.
Ref<Number> fractArg(const void* h) {
    Ref<Number> n = arg<Number>(h, Kind::Number);
    if (n->type() != Number::Type::Fract)
        fail(PLEXO_ERROR_WRONGTYPE, "a number that is not a fraction");
    return n;
}

// View of any object as the given kind; a new reference, or null with WRONGTYPE.
template <class H> H* view(const char* fn, void* object, Kind kind) {
    return guarded(fn, static_cast<H*>(nullptr), [&] {
        // Uses lookup and not arg because the object may be of another kind, and that kind is
        // needed for the error message below.
        Ref<Object> o = lookup(object);
        if (!o)
            fail(PLEXO_ERROR_INVALIDARG, "not a live handle");
        // Done by hand because this function bypasses arg. It comes before the kind test so that
        // the context is already noted when WRONGTYPE is raised.
        CallScope::current().noteContext(*o);
        if (o->kind() != kind)
            fail(PLEXO_ERROR_WRONGTYPE, std::string("a ") + kindName(o->kind()) + " is no " + kindName(kind));
        // This is the same object under another handle type, neither converted nor copied. The new
        // reference has to be released separately from the one the caller came with.
        return giveAway<H>(o);
    });
}

} // namespace

extern "C" {

// A failed call returns PLEXO_TYPE_NONE.
int plexo_valueGetType(PlexoValue* value) {
    return guarded("plexo_valueGetType", static_cast<int>(PLEXO_TYPE_NONE), [&] { return valueType(*valueArg(value)); });
}

PlexoValue* plexo_valueClone(PlexoValue* value) {
    return guarded("plexo_valueClone", static_cast<PlexoValue*>(nullptr),
                   [&] { return giveAway<PlexoValue>(cloneValue(*valueArg(value))); });
}

// A failed call also returns 0, so a caller that treats 0 as a result of the comparison has to
// check the error as well.
int plexo_valueCompare(PlexoValue* a, PlexoValue* b) {
    return guarded("plexo_valueCompare", 0, [&] { return compareValues(*valueArg(a), *valueArg(b)); });
}

// Several kinds count as values, so this goes through valueArg and not through view, which accepts
// exactly one kind.
PlexoValue* plexo_asValue(void* object) {
    return guarded("plexo_asValue", static_cast<PlexoValue*>(nullptr), [&] { return giveAway<PlexoValue>(valueArg(object)); });
}

// In this group the handle type and the kind must name the same class; the compiler does not check
// that they agree. None of these functions converts: asking for a number as a string fails with
// WRONGTYPE.
PlexoTable* plexo_asTable(void* object) { return view<PlexoTable>("plexo_asTable", object, Kind::Table); }
PlexoList* plexo_asList(void* object) { return view<PlexoList>("plexo_asList", object, Kind::List); }
PlexoString* plexo_asString(void* object) { return view<PlexoString>("plexo_asString", object, Kind::String); }
PlexoData* plexo_asData(void* object) { return view<PlexoData>("plexo_asData", object, Kind::Data); }
PlexoNumber* plexo_asNumber(void* object) { return view<PlexoNumber>("plexo_asNumber", object, Kind::Number); }

// Cannot use view, because a kind check alone would accept integers and doubles. To convert such
// numbers instead of refusing them, use plexo_numberToFract.
PlexoFract* plexo_asFract(void* object) {
    return guarded("plexo_asFract", static_cast<PlexoFract*>(nullptr), [&] { return giveAway<PlexoFract>(fractArg(object)); });
}

// The type of value selects the Number constructor, so int64_t here and double in plexo_newDouble
// are what make the two functions differ.
PlexoNumber* plexo_newInt(PlexoContext* context, int64_t value) {
    return guarded("plexo_newInt", static_cast<PlexoNumber*>(nullptr),
                   [&] { return giveAway<PlexoNumber>(make<Number>(arg<Context>(context, Kind::Context).get(), value)); });
}

PlexoNumber* plexo_newDouble(PlexoContext* context, double value) {
    return guarded("plexo_newDouble", static_cast<PlexoNumber*>(nullptr),
                   [&] { return giveAway<PlexoNumber>(make<Number>(arg<Context>(context, Kind::Context).get(), value)); });
}

// The three parts go through makeFraction before they are stored, so the getters return the parts
// as makeFraction left them, which need not be the ones passed in.
PlexoFract* plexo_newFract(PlexoContext* context, int64_t integralPart, int64_t numerator, int64_t denominator) {
    return guarded("plexo_newFract", static_cast<PlexoFract*>(nullptr), [&] {
        Ref<Context> c = arg<Context>(context, Kind::Context);
        return giveAway<PlexoFract>(make<Number>(c.get(), makeFraction(integralPart, numerator, denominator)));
    });
}

// The default is returned for a bad handle and also for a number that toInt cannot deliver. The
// error tells these cases apart from a number that happens to equal the default.
int64_t plexo_numberGetInt(PlexoNumber* number, int64_t defaultValue) {
    return guarded("plexo_numberGetInt", defaultValue, [&] {
        // Left unset on purpose until toInt fills it; it is read only after toInt has reported
        // success.
        int64_t v;
        if (!arg<Number>(number, Kind::Number)->toInt(v))
            fail(PLEXO_ERROR_WRONGTYPE, "number does not fit a 64-bit integer");
        return v;
    });
}

double plexo_numberGetDouble(PlexoNumber* number, double defaultValue) {
    return guarded("plexo_numberGetDouble", defaultValue, [&] { return arg<Number>(number, Kind::Number)->toDouble(); });
}

PlexoFract* plexo_numberToFract(PlexoNumber* number) {
    return guarded("plexo_numberToFract", static_cast<PlexoFract*>(nullptr), [&] {
        Ref<Number> n = arg<Number>(number, Kind::Number);
        // A number that is already a fraction is returned as itself with a new reference. The
        // result can therefore be the same object as the argument, and each handle still needs its
        // own release.
        if (n->type() == Number::Type::Fract)
            return giveAway<PlexoFract>(n);
        return giveAway<PlexoFract>(make<Number>(n->context(), n->toFraction()));
    });
}

PlexoNumber* plexo_numberAdd(PlexoNumber* a, PlexoNumber* b) {
    return guarded("plexo_numberAdd", static_cast<PlexoNumber*>(nullptr), [&] {
        // Both operands are held until the result exists. The result is made in the context of a,
        // whatever context b belongs to.
        Ref<Number> x = arg<Number>(a, Kind::Number), y = arg<Number>(b, Kind::Number);
        return giveAway<PlexoNumber>(numberAdd(x->context(), *x, *y));
    });
}

PlexoNumber* plexo_numberMul(PlexoNumber* a, PlexoNumber* b) {
    return guarded("plexo_numberMul", static_cast<PlexoNumber*>(nullptr), [&] {
        Ref<Number> x = arg<Number>(a, Kind::Number), y = arg<Number>(b, Kind::Number);
        return giveAway<PlexoNumber>(numberMul(x->context(), *x, *y));
    });
}

PlexoNumber* plexo_numberInvert(PlexoNumber* number) {
    return guarded("plexo_numberInvert", static_cast<PlexoNumber*>(nullptr), [&] {
        Ref<Number> x = arg<Number>(number, Kind::Number);
        return giveAway<PlexoNumber>(numberInvert(x->context(), *x));
    });
}

// The three getters accept only fractions and return 0 on failure. Since 0 can also be a real
// integral part or numerator, the error has to be checked to tell the two apart.
int64_t plexo_fractGetIntegralPart(PlexoFract* fract) {
    return guarded("plexo_fractGetIntegralPart", int64_t{0}, [&] { return fractArg(fract)->fraction().whole; });
}

int64_t plexo_fractGetNumerator(PlexoFract* fract) {
    return guarded("plexo_fractGetNumerator", int64_t{0}, [&] { return fractArg(fract)->fraction().num; });
}

int64_t plexo_fractGetDenominator(PlexoFract* fract) {
    return guarded("plexo_fractGetDenominator", int64_t{0}, [&] { return fractArg(fract)->fraction().den; });
}

PlexoString* plexo_newString(PlexoContext* context, const char* utf8) {
    return guarded("plexo_newString", static_cast<PlexoString*>(nullptr), [&] {
        Ref<Context> c = arg<Context>(context, Kind::Context);
        return giveAway<PlexoString>(make<String>(c.get(), text(utf8, "text")));
    });
}

// The pointer leads into the String object and is not a copy. The reference taken here ends with
// the call, so the caller must keep the string alive for as long as it reads the text.
const char* plexo_stringGetValue(PlexoString* string) {
    return guarded("plexo_stringGetValue", static_cast<const char*>(nullptr),
                   [&] { return arg<String>(string, Kind::String)->text().c_str(); });
}

const uint16_t* plexo_stringToUTF16(PlexoString* string) {
    // The cast below only relabels the buffer, so both types must have the same size for the
    // caller to step through it correctly.
    static_assert(sizeof(char16_t) == sizeof(uint16_t));
    return guarded("plexo_stringToUTF16", static_cast<const uint16_t*>(nullptr),
                   [&] { return reinterpret_cast<const uint16_t*>(arg<String>(string, Kind::String)->utf16()); });
}

PlexoData* plexo_newData(PlexoContext* context, const void* bytes, size_t size) {
    return guarded("plexo_newData", static_cast<PlexoData*>(nullptr), [&] {
        Ref<Context> c = arg<Context>(context, Kind::Context);
        // Null is fine for empty data: null with size 0 passes, null with size 5 is refused before
        // anything tries to read from it.
        if (!bytes && size)
            fail(PLEXO_ERROR_INVALIDARG, "null bytes");
        return giveAway<PlexoData>(make<Data>(c.get(), bytes, size));
    });
}

// The caller gives up the buffer by making the call, even when the result is null. It must not
// free the buffer itself after a failure, because release has been called by then.
PlexoData* plexo_newBorrowedData(PlexoContext* context, const void* bytes, size_t size, void (*release)(void*),
                                 void* opaque) {
    // Given back by the data once it is made, here when it is not.
    bool made = false;
    PlexoData* data = guarded("plexo_newBorrowedData", static_cast<PlexoData*>(nullptr), [&] {
        Ref<Context> c = arg<Context>(context, Kind::Context);
        if (!bytes && size)
            fail(PLEXO_ERROR_INVALIDARG, "null bytes");
        std::function<void()> giveBack;
        // Captured by value, since the data may be destroyed long after these parameters are gone.
        // Without a release function giveBack stays empty.
        if (release)
            giveBack = [release, opaque] { release(opaque); };
        Ref<Data> d = make<Data>(c.get(), bytes, size, std::move(giveBack));
        // Set right after construction and before giveAway. From here on d is responsible for the
        // buffer, so if the next line failed, destroying d would give it back and the code below
        // must not do it again.
        made = true;
        return giveAway<PlexoData>(std::move(d));
    });
    // Reached after a bad context or after null bytes with a size. For example, null bytes with
    // size 16 fail before made is set, so release runs here. It receives opaque and not the bytes
    // pointer.
    if (!made && release)
        release(opaque);
    return data;
}

// Points into the data object, so it is valid only while the caller or some other owner keeps that
// object alive.
const void* plexo_dataGetReadPtr(PlexoData* data) {
    return guarded("plexo_dataGetReadPtr", static_cast<const void*>(nullptr),
                   [&] { return static_cast<const void*>(arg<Data>(data, Kind::Data)->bytes()); });
}

// Empty data and a bad handle both give 0.
size_t plexo_dataGetSize(PlexoData* data) {
    return guarded("plexo_dataGetSize", size_t{0}, [&] { return arg<Data>(data, Kind::Data)->size(); });
}

PlexoTable* plexo_newTable(PlexoContext* context) {
    return guarded("plexo_newTable", static_cast<PlexoTable*>(nullptr),
                   [&] { return giveAway<PlexoTable>(make<Table>(arg<Context>(context, Kind::Context).get())); });
}

int plexo_tableSet(PlexoTable* table, const char* key, PlexoValue* value) {
    return guarded("plexo_tableSet", 0, [&] {
        Ref<Table> t = arg<Table>(table, Kind::Table);
        // Unlike in plexo_portSetDescription, a null value gets no special treatment here. Use
        // plexo_tableRemove to take an entry out.
        t->set(text(key, "key"), valueArg(value));
        return 1;
    });
}

int plexo_tableSetInt(PlexoTable* table, const char* key, int64_t value) {
    return guarded("plexo_tableSetInt", 0, [&] {
        arg<Table>(table, Kind::Table)->setInt(text(key, "key"), value);
        return 1;
    });
}

int plexo_tableSetDouble(PlexoTable* table, const char* key, double value) {
    return guarded("plexo_tableSetDouble", 0, [&] {
        arg<Table>(table, Kind::Table)->setDouble(text(key, "key"), value);
        return 1;
    });
}

int plexo_tableSetFract(PlexoTable* table, const char* key, int64_t integralPart, int64_t numerator, int64_t denominator) {
    return guarded("plexo_tableSetFract", 0, [&] {
        Ref<Table> t = arg<Table>(table, Kind::Table);
        // The number is made in the table's own context, which is why no context is passed in, and
        // the caller is left with no handle to release.
        t->set(text(key, "key"), make<Number>(t->context(), makeFraction(integralPart, numerator, denominator)));
        return 1;
    });
}

int plexo_tableSetString(PlexoTable* table, const char* key, const char* utf8) {
    return guarded("plexo_tableSetString", 0, [&] {
        // Both strings are converted before setString is entered, so a bad key or text leaves the
        // table as it was.
        arg<Table>(table, Kind::Table)->setString(text(key, "key"), text(utf8, "text"));
        return 1;
    });
}

int plexo_tableSetData(PlexoTable* table, const char* key, const void* bytes, size_t size) {
    return guarded("plexo_tableSetData", 0, [&] {
        Ref<Table> t = arg<Table>(table, Kind::Table);
        // Key and buffer are both checked before the bytes are copied, so a bad call costs no copy
        // and leaves the table unchanged.
        std::string k = text(key, "key");
        if (!bytes && size)
            fail(PLEXO_ERROR_INVALIDARG, "null bytes");
        t->set(k, make<Data>(t->context(), bytes, size)); // copied outside the table's lock
        return 1;
    });
}

PlexoValue* plexo_tableGet(PlexoTable* table, const char* key) {
    return guarded("plexo_tableGet", static_cast<PlexoValue*>(nullptr), [&] {
        std::string k = text(key, "key");
        Ref<Object> v = arg<Table>(table, Kind::Table)->get(k);
        // A missing key is an expected answer and goes through answerNothing. The caller sees null
        // here as for a bad handle and can tell them apart by the code NOTFOUND.
        if (!v)
            answerNothing(PLEXO_ERROR_NOTFOUND, "no entry \"" + k + "\"");
        return giveAway<PlexoValue>(v);
    });
}

// An entry of any type counts. Unlike plexo_tableGet, a missing key simply gives 0 and is not
// reported as NOTFOUND from here.
int plexo_tableHas(PlexoTable* table, const char* key) {
    return guarded("plexo_tableHas", 0, [&] { return arg<Table>(table, Kind::Table)->get(text(key, "key")) ? 1 : 0; });
}

int plexo_tableRemove(PlexoTable* table, const char* key) {
    return guarded("plexo_tableRemove", 0, [&] {
        std::string k = text(key, "key");
        // Removing a key that is not there returns 0 with NOTFOUND and changes nothing, so a
        // caller who only wants the key gone can ignore that result.
        if (!arg<Table>(table, Kind::Table)->remove(k))
            answerNothing(PLEXO_ERROR_NOTFOUND, "no entry \"" + k + "\"");
        return 1;
    });
}

// The default is passed twice: to guarded for a call that fails, and to getInt for a table that
// has no suitable entry. The caller gets the same value either way.
int64_t plexo_tableGetInt(PlexoTable* table, const char* key, int64_t defaultValue) {
    return guarded("plexo_tableGetInt", defaultValue,
                   [&] { return arg<Table>(table, Kind::Table)->getInt(text(key, "key"), defaultValue); });
}

double plexo_tableGetDouble(PlexoTable* table, const char* key, double defaultValue) {
    return guarded("plexo_tableGetDouble", defaultValue,
                   [&] { return arg<Table>(table, Kind::Table)->getDouble(text(key, "key"), defaultValue); });
}

PlexoFract* plexo_tableGetFract(PlexoTable* table, const char* key) {
    return guarded("plexo_tableGetFract", static_cast<PlexoFract*>(nullptr), [&] {
        Ref<Table> t = arg<Table>(table, Kind::Table);
        std::string k = text(key, "key");
        // Presence is tested first so that a missing key is answered as NOTFOUND before getFract
        // is asked for the entry.
        if (!t->get(k))
            answerNothing(PLEXO_ERROR_NOTFOUND, "no entry \"" + k + "\"");
        return giveAway<PlexoFract>(t->getFract(k));
    });
}

const char* plexo_tableGetString(PlexoTable* table, const char* key, const char* defaultValue) {
    return guarded("plexo_tableGetString", defaultValue, [&] {
        Ref<Object> v = arg<Table>(table, Kind::Table)->get(text(key, "key"));
        // Entries of other types are not converted: a number stored under the key gives the
        // default. The test also makes the cast below valid.
        if (!v || v->kind() != Kind::String)
            return defaultValue;
        // The pointer lasts only as long as the table holds this string. Replacing or removing the
        // entry can end it, so callers should copy the text if the table may change.
        return static_cast<String&>(*v).text().c_str(); // the table keeps the string alive
    });
}

int plexo_tableGetData(PlexoTable* table, const char* key, const void** outBytes, size_t* outSize) {
    // Both outputs are cleared before the checks, so after any result of 0 the caller reads null
    // and size 0 instead of old values.
    if (outBytes)
        *outBytes = nullptr;
    if (outSize)
        *outSize = 0;
    return guarded("plexo_tableGetData", 0, [&] {
        Ref<Object> v = arg<Table>(table, Kind::Table)->get(text(key, "key"));
        // A missing entry and one of another type both give a plain 0, without an error being
        // raised from this line.
        if (!v || v->kind() != Kind::Data)
            return 0;
        auto& d = static_cast<Data&>(*v);
        // Each output is optional, so a caller can ask for the size alone. The bytes are not
        // copied; they belong to the data object in the table.
        if (outBytes)
            *outBytes = d.bytes();
        if (outSize)
            *outSize = d.size();
        return 1;
    });
}

int plexo_tableGetEntryCount(PlexoTable* table) {
    return guarded("plexo_tableGetEntryCount", 0, [&] { return static_cast<int>(arg<Table>(table, Kind::Table)->count()); });
}

PlexoString* plexo_tableGetKey(PlexoTable* table, int index) {
    return guarded("plexo_tableGetKey", static_cast<PlexoString*>(nullptr), [&] {
        Ref<Table> t = arg<Table>(table, Kind::Table);
        // This is the call's own copy of the entries, so the index is tested and used against the
        // same state. Each call makes such a copy, which makes walking a large table key by key
        // costly, and an index may mean another key once the table has changed.
        auto entries = t->entries();
        if (index < 0 || static_cast<size_t>(index) >= entries.size())
            fail(PLEXO_ERROR_NOTFOUND, "no entry " + std::to_string(index));
        return giveAway<PlexoString>(make<String>(t->context(), entries[static_cast<size_t>(index)].first));
    });
}

PlexoList* plexo_newList(PlexoContext* context) {
    return guarded("plexo_newList", static_cast<PlexoList*>(nullptr),
                   [&] { return giveAway<PlexoList>(make<List>(arg<Context>(context, Kind::Context).get())); });
}

int plexo_listAdd(PlexoList* list, PlexoValue* value) {
    return guarded("plexo_listAdd", 0, [&] {
        Ref<List> l = arg<List>(list, Kind::List);
        l->add(valueArg(value));
        return 1;
    });
}

PlexoValue* plexo_listRemoveFirst(PlexoList* list) {
    return guarded("plexo_listRemoveFirst", static_cast<PlexoValue*>(nullptr), [&] {
        Ref<Object> v = arg<List>(list, Kind::List)->removeFirst();
        // An empty list gives null with LISTEMPTY, so a reader can take entries in a loop until
        // null arrives and then check that the code is this one and not a real failure.
        if (!v)
            answerNothing(PLEXO_ERROR_LISTEMPTY, "list is empty"); // how readers poll
        return giveAway<PlexoValue>(v);
    });
}

PlexoValue* plexo_listGetEntry(PlexoList* list, int index) {
    return guarded("plexo_listGetEntry", static_cast<PlexoValue*>(nullptr), [&] {
        // A negative index skips the list altogether, so the cast never sees one. It also means
        // that index -1 is reported as NOTFOUND even when the list handle is bad.
        Ref<Object> v = index < 0 ? nullptr : arg<List>(list, Kind::List)->at(static_cast<size_t>(index));
        // With three entries, index 3 ends up here. Asking past the end is treated as a failure,
        // unlike taking from an empty list, which is a normal answer.
        if (!v)
            fail(PLEXO_ERROR_NOTFOUND, "no entry " + std::to_string(index));
        return giveAway<PlexoValue>(v);
    });
}

int plexo_listGetEntryCount(PlexoList* list) {
    return guarded("plexo_listGetEntryCount", 0, [&] { return static_cast<int>(arg<List>(list, Kind::List)->count()); });
}

// The count is handed to setMax as it comes, with no range check here, negative values included.
int plexo_listSetMaxEntryCount(PlexoList* list, int count) {
    return guarded("plexo_listSetMaxEntryCount", 0, [&] {
        arg<List>(list, Kind::List)->setMax(count);
        return 1;
    });
}

// A failed call returns 0, so the error must be checked before 0 is taken for the list's setting.
int plexo_listGetMaxEntryCount(PlexoList* list) {
    return guarded("plexo_listGetMaxEntryCount", 0, [&] { return arg<List>(list, Kind::List)->max(); });
}

int plexo_listClear(PlexoList* list) {
    return guarded("plexo_listClear", 0, [&] {
        arg<List>(list, Kind::List)->clear();
        return 1;
    });
}

} // extern "C"
