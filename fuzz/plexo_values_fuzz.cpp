// Media-graph value tables and lists, built by a small program read from the input, then
// cloned, compared and dumped as the graph's XML (a port description and the status).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "plexo.h"

namespace {

// Reads the input as a small program of up to 512 steps over eight slots, each holding one
// reference or null. A step takes an operation byte and two slot numbers, then the arguments its
// operation needs, and new values enter the slots through put. Afterwards the filled slots become
// port descriptions of a graph, the first one also goes into its status table, and the graph is
// written as XML. All references are released before the context is destroyed.
constexpr int kSlots = 8;

const char* key(vl_fuzz::Input& in) {
    static const char* const keys[] = {"a", "b", "format", "data", "x", "", "\xFF\xFE", "presentationtime"};
    return keys[in.byte() % 8];
}

void run(PlexoContext* ctx, vl_fuzz::Input& in) {
    PlexoValue* slot[kSlots] = {};
    // Takes over the reference in v and releases the one the slot held. A null v leaves the slot
    // alone, so a call that gives nothing does not empty it.
    auto put = [&](int i, PlexoValue* v) {
        if (!v)
            return;
        plexo_release(slot[i]);
        slot[i] = v;
    };
    auto table = [&](int i) { return slot[i] ? plexo_asTable(slot[i]) : nullptr; };
    auto list = [&](int i) { return slot[i] ? plexo_asList(slot[i]) : nullptr; };
    for (int step = 0; step < 512 && !in.empty(); ++step) {
        uint8_t op = in.byte();
        int a = in.byte() % kSlots, b = in.byte() % kSlots;
        // Both views are taken before the switch and released after it, so they stay usable when a
        // case replaces slot a. For an empty slot they are null, and the calls below get that
        // null.
        PlexoTable* t = table(a);
        PlexoList* l = list(a);
        // Remainders 0 to 14 have their own cases and 15 goes to the default: byte 31 gives 15.
        switch (op % 16) {
        case 0: put(a, plexo_newTable(ctx)); break;
        case 1: put(a, plexo_newList(ctx)); break;
        case 2: plexo_tableSetInt(t, key(in), in.number<int64_t>()); break;
        case 3: plexo_tableSetDouble(t, key(in), in.number<double>()); break;
        case 4: plexo_tableSetString(t, key(in), in.part('\0').c_str()); break;
        case 5: {
            std::string bytes = in.part('\0');
            plexo_tableSetData(t, key(in), bytes.data(), bytes.size());
            break;
        }
        case 6: {
            // Separate declarators read the three numbers in this order; as call arguments their
            // order would be up to the compiler.
            int64_t whole = in.number<int64_t>(), num = in.number<int64_t>(), den = in.number<int64_t>();
            plexo_tableSetFract(t, key(in), whole, num, den);
            break;
        }
        case 7: plexo_tableSet(t, key(in), slot[b]); break;
        case 8: plexo_listAdd(l, slot[b]); break;
        case 9: put(b, plexo_valueClone(slot[a])); break;
        case 10: plexo_valueCompare(slot[a], slot[b]); break;
        case 11: plexo_tableRemove(t, key(in)); break;
        case 12: put(b, plexo_listRemoveFirst(l)); break;
        case 13: put(b, plexo_tableGet(t, key(in))); break;
        case 14: {
            // wraps the slot in fresh tables or lists, many levels at once
            int levels = in.byte() * 4 + 1;
            // A count byte of 255 gives 1021 levels; an empty slot gives none.
            for (int i = 0; i < levels && slot[a]; ++i) {
                int ok;
                PlexoValue* outer;
                // With b = 0, rounds 0, 3 and 6 make lists and the rounds between them tables.
                if ((i + b) % 3 == 0) {
                    PlexoList* nl = plexo_newList(ctx);
                    ok = plexo_listAdd(nl, slot[a]);
                    outer = nl;
                } else {
                    PlexoTable* nt = plexo_newTable(ctx);
                    ok = plexo_tableSet(nt, "x", slot[a]);
                    outer = nt;
                }
                // The wrapper did not take the value: only the wrapper is released, and the slot
                // keeps what it had.
                if (!ok) {
                    plexo_release(outer);
                    break;
                }
                // Drops the slot's own reference to the inner value, which the wrapper holds by
                // now; the next round wraps this wrapper.
                put(a, outer);
            }
            break;
        }
        default: {
            PlexoFract* f = plexo_tableGetFract(t, key(in));
            PlexoNumber* n = f ? plexo_numberAdd(f, f) : nullptr;
            PlexoNumber* inv = n ? plexo_numberInvert(n) : nullptr;
            plexo_release(inv);
            plexo_release(n);
            plexo_release(f);
            break;
        }
        }
        plexo_release(t);
        plexo_release(l);
    }

    PlexoGraph* g = plexo_newGraph(ctx, 0);
    PlexoNode* node = plexo_graphAddNewNode(g, "fuzz");
    for (int i = 0; i < kSlots; ++i) {
        if (!slot[i])
            continue;
        // Even slots pass 0 and odd ones 1, and the slot number keeps the port names apart: slot 3
        // is "fuzz.3".
        PlexoPort* p = plexo_nodeAddNewPort(node, i % 2, ("fuzz." + std::to_string(i)).c_str());
        plexo_portSetDescription(p, slot[i]);
        plexo_release(p);
    }
    PlexoTable* status = plexo_graphGetStatusTable(g);
    if (slot[0])
        plexo_tableSet(status, "fuzz", slot[0]);
    plexo_release(status);
    PlexoString* xml = plexo_graphToXMLString(g);
    if (xml)
        plexo_stringToUTF16(xml);
    plexo_release(xml);
    plexo_release(node);
    plexo_release(g);
    for (auto* v : slot)
        plexo_release(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vl_fuzz::Input in(data, size);
    PlexoContext* ctx = nullptr;
    if (plexo_create(&ctx) != PLEXO_OK)
        std::abort();
    run(ctx, in);
    plexo_destroy(ctx);
    return 0;
}
