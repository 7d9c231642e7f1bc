/*
 * Exercises the C interface through its handles: which pointers a call accepts, how references
 * keep an object alive, and where a failed call leaves its code. Tests on the fixture share ctx,
 * and wrap references in Owned or release them by hand where the moment of release is what counts.
 * The last error must be read before another failing call replaces it. It is read with ctx when an
 * argument leads to that context, and with nullptr when nothing passed in does.
 */
#include <functional>
#include <string>
#include <thread>

#include "TestSupport.h"

using plexo_test::ContextTest;
using plexo_test::Owned;

namespace {

class plexoHandles : public ContextTest {};

TEST_F(plexoHandles, ForeignAndStalePointersAreRefused) {
    int notAnObject = 0;
    // A refused getter hands back the caller's default, here 3, so the return value alone does not
    // reveal the failure; only the error code does.
    EXPECT_EQ(plexo_tableGetInt(reinterpret_cast<PlexoTable*>(&notAnObject), "k", 3), 3);
    EXPECT_EQ(plexo_getLastError(nullptr), PLEXO_ERROR_INVALIDARG);
    EXPECT_EQ(plexo_graphWork(reinterpret_cast<PlexoGraph*>(&notAnObject)), 0);
    EXPECT_EQ(plexo_release(&notAnObject), 0);

    // Held as a raw pointer because the test releases it and then uses the old address. Nothing is
    // created in between, since a new object might be given the same address.
    PlexoTable* stale = plexo_newTable(ctx);
    ASSERT_TRUE(plexo_release(stale));
    EXPECT_EQ(plexo_tableSetInt(stale, "k", 1), 0);
    EXPECT_EQ(plexo_getLastError(nullptr), PLEXO_ERROR_INVALIDARG);
    EXPECT_EQ(plexo_release(stale), 0);

    // A value the framework made inside a table becomes a handle when handed out, and is
    // refused once its last reference went.
    PlexoTable* holder = plexo_newTable(ctx);
    ASSERT_TRUE(plexo_tableSetInt(holder, "k", 7));
    PlexoValue* inner = plexo_tableGet(holder, "k");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(plexo_valueGetType(inner), PLEXO_TYPE_INT);
    ASSERT_TRUE(plexo_release(holder));
    EXPECT_EQ(plexo_valueGetType(inner), PLEXO_TYPE_INT); // still held by the handle
    ASSERT_TRUE(plexo_release(inner));
    // A refused handle reports PLEXO_TYPE_NONE. The value had two holders, the table entry and
    // inner, and this is the first point where both are gone.
    EXPECT_EQ(plexo_valueGetType(inner), PLEXO_TYPE_NONE);
    EXPECT_EQ(plexo_getLastError(nullptr), PLEXO_ERROR_INVALIDARG);
}

TEST_F(plexoHandles, WrongKindsAreRefusedWithTheContextsLastError) {
    Owned<PlexoTable> t = plexo_newTable(ctx);
    // The cast silences the compiler, so the kind has to be checked at run time. Unlike a foreign
    // pointer, t is a live object, which is why the error can be read from ctx.
    EXPECT_EQ(plexo_listAdd(reinterpret_cast<PlexoList*>(t.get()), t.get()), 0);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_WRONGTYPE);
    EXPECT_EQ(plexo_graphAddNewNode(reinterpret_cast<PlexoGraph*>(t.get()), "n"), nullptr);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_WRONGTYPE);
    Owned<PlexoNumber> n = plexo_newInt(ctx, 1);
    EXPECT_EQ(plexo_fractGetNumerator(reinterpret_cast<PlexoFract*>(n.get())), 0);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_WRONGTYPE);
    EXPECT_EQ(plexo_asTable(n.get()), nullptr);
    EXPECT_EQ(plexo_portSetDescription(nullptr, t.get()), 0);
    // The table is valid and only the key is null, so the code lands on ctx and replaces the
    // earlier PLEXO_ERROR_WRONGTYPE.
    EXPECT_EQ(plexo_tableSetString(t, nullptr, "x"), 0);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_INVALIDARG);
}

TEST_F(plexoHandles, FailuresAreWrittenToTheLog) {
    EXPECT_EQ(plexo_findPluginWithName(ctx, "nothing.here"), nullptr);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_NOTFOUND);
    // The log is fetched after the failure and still holds its line, so logging does not depend on
    // anyone having a log handle.
    Owned<PlexoLog> log = plexo_getLog(ctx);
    Owned<PlexoString> text = plexo_logGetText(log);
    std::string s = plexo_stringGetValue(text);
    EXPECT_NE(s.find("plexo_findPluginWithName"), std::string::npos);
    EXPECT_NE(s.find("PLEXO_ERROR_NOTFOUND"), std::string::npos);
    EXPECT_TRUE(plexo_logClear(log));
    Owned<PlexoString> empty = plexo_logGetText(log);
    EXPECT_STREQ(plexo_stringGetValue(empty), "");
}

// Readers poll queues empty and look up optional entries all the time: those answers set
// the last error but leave the log alone, which error reports copy.
TEST_F(plexoHandles, AnswersOfNothingSetTheLastErrorWithoutALogLine) {
    Owned<PlexoList> l = plexo_newList(ctx);
    Owned<PlexoTable> t = plexo_newTable(ctx);
    Owned<PlexoGraph> g = plexo_newGraph(ctx, 0);
    Owned<PlexoNode> n = plexo_graphAddNewNode(g, "n");
    Owned<PlexoPort> p = plexo_nodeAddNewPort(n, 0, "n.in");
    // This string entry is for the last check: reading it as a fraction is a wrong kind, not a
    // missing entry.
    plexo_tableSetString(t, "text", "x");
    // Each call returns true when it gave its empty answer, which lets pointer and integer results
    // share one table. The lambdas capture by reference, so the objects above must outlive the
    // loop.
    struct Case {
        const char* name;
        std::function<bool()> call;
        int code;
    } quiet[] = {
        {"empty list", [&] { return plexo_listRemoveFirst(l) == nullptr; }, PLEXO_ERROR_LISTEMPTY},
        {"missing entry", [&] { return plexo_tableGet(t, "none") == nullptr; }, PLEXO_ERROR_NOTFOUND},
        {"missing fraction", [&] { return plexo_tableGetFract(t, "none") == nullptr; }, PLEXO_ERROR_NOTFOUND},
        {"removing a missing entry", [&] { return plexo_tableRemove(t, "none") == 0; }, PLEXO_ERROR_NOTFOUND},
        {"port without description", [&] { return plexo_portGetDescription(p) == nullptr; }, PLEXO_ERROR_NOTFOUND},
    };
    Owned<PlexoLog> log = plexo_getLog(ctx);
    for (const auto& c : quiet) {
        SCOPED_TRACE(c.name);
        // Four of the five cases expect PLEXO_ERROR_NOTFOUND, so without this reset a code left by
        // one case could satisfy the next.
        plexo_setLastError(ctx, PLEXO_OK);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(c.call());
        EXPECT_EQ(plexo_getLastError(ctx), c.code);
        // The log is not cleared between cases, so a line written by one case would also fail
        // those after it.
        Owned<PlexoString> text = plexo_logGetText(log);
        EXPECT_STREQ(plexo_stringGetValue(text), "");
    }
    // a fault is still logged, naming the call
    EXPECT_EQ(plexo_tableGetFract(t, "text"), nullptr);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_WRONGTYPE);
    Owned<PlexoString> text = plexo_logGetText(log);
    // Call and code are matched as one string, so a line naming another call would not pass.
    EXPECT_NE(std::string(plexo_stringGetValue(text)).find("plexo_tableGetFract: PLEXO_ERROR_WRONGTYPE"), std::string::npos);
}

TEST_F(plexoHandles, ViewsAndGettersHandOutOwnReferences) {
    PlexoTable* t = plexo_newTable(ctx);
    PlexoValue* v = plexo_asValue(t);
    // The view has the same address as t but counts as a second reference. Releasing t leaves one,
    // and releasing v leaves none, after which both pointers are stale.
    ASSERT_EQ(static_cast<void*>(v), static_cast<void*>(t));
    ASSERT_TRUE(plexo_release(t));
    EXPECT_EQ(plexo_valueGetType(v), PLEXO_TYPE_TABLE); // still alive through the view
    ASSERT_TRUE(plexo_release(v));
    EXPECT_EQ(plexo_valueGetType(v), PLEXO_TYPE_NONE);
}

TEST_F(plexoHandles, ObjectsFindTheirContext) {
    Owned<PlexoGraph> g = plexo_newGraph(ctx, 0);
    Owned<PlexoNode> n = plexo_graphAddNewNode(g, "n");
    Owned<PlexoList> l = plexo_newList(ctx);
    EXPECT_EQ(plexo_objectGetContext(g.get()), ctx);
    EXPECT_EQ(plexo_objectGetContext(n.get()), ctx);
    EXPECT_EQ(plexo_objectGetContext(l.get()), ctx);
    // A context passed in as the object answers with itself.
    EXPECT_EQ(plexo_objectGetContext(ctx), ctx);
}

TEST_F(plexoHandles, ObjectsKeepTheirContextAlive) {
    PlexoContext* other = nullptr;
    // A separate context, because the test destroys it and ctx must stay usable for the fixture.
    ASSERT_EQ(plexo_create(&other), PLEXO_OK);
    PlexoTable* t = plexo_newTable(other);
    plexo_destroy(other);
    EXPECT_TRUE(plexo_tableSetInt(t, "k", 1));
    // Comparing with other is still valid because t holds the context; after the release below,
    // other must not be used.
    EXPECT_EQ(plexo_objectGetContext(t), other);
    EXPECT_TRUE(plexo_release(t)); // the context goes with it
}

TEST_F(plexoHandles, LastErrorsArePerThread) {
    EXPECT_EQ(plexo_findPluginWithName(ctx, "missing"), nullptr);
    std::thread other([&] {
        EXPECT_EQ(plexo_getLastError(ctx), PLEXO_OK);
        plexo_setLastError(ctx, PLEXO_ERROR_NODEFAILED);
        EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_NODEFAILED);
    });
    // Joining first makes sure the other thread has stored its own code before the check below.
    // Here the main thread keeps PLEXO_ERROR_NOTFOUND, while the other began at PLEXO_OK and ended
    // at PLEXO_ERROR_NODEFAILED.
    other.join();
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_NOTFOUND);
}

TEST(plexoResultMessages, NameEveryCode) {
    // Plain numbers are passed instead of the constants, so renumbering a code fails here even if
    // its name stays.
    EXPECT_STREQ(plexo_getResultMessage(0), "PLEXO_OK");
    EXPECT_STREQ(plexo_getResultMessage(3), "PLEXO_ERROR_NOTFOUND");
    EXPECT_STREQ(plexo_getResultMessage(12), "PLEXO_ERROR_LOADMODULE");
    EXPECT_STREQ(plexo_getResultMessage(30), "PLEXO_ERROR_TIMEOUT");
    EXPECT_STREQ(plexo_getResultMessage(38), "PLEXO_ERROR_FRACTOVERFLOW");
    EXPECT_STREQ(plexo_getResultMessage(28), "PLEXO_ERROR_FAILED");
    EXPECT_STREQ(plexo_getResultMessage(39), "PLEXO_ERROR_NODEFAILED");
    // Values past the codes and below zero share one fallback text, so the caller gets a string
    // rather than null.
    EXPECT_STREQ(plexo_getResultMessage(99), "PLEXO_ERROR_UNKNOWN");
    EXPECT_STREQ(plexo_getResultMessage(-1), "PLEXO_ERROR_UNKNOWN");
}

TEST(plexoFormats, KnownMultiplexerFormatsNameTheirCodecs) {
    const char *video = nullptr, *audio = nullptr;
    ASSERT_TRUE(plexo_formatGetCodecs("mux.mpeg2", &video, &audio));
    EXPECT_STREQ(video, "mpeg2.video");
    EXPECT_STREQ(audio, "mp2.audio");
    // This name begins with the previous one, so a lookup by prefix could wrongly answer
    // mp2.audio; the whole name has to match.
    ASSERT_TRUE(plexo_formatGetCodecs("mux.mpeg2.ac3", &video, &audio));
    EXPECT_STREQ(audio, "ac3.audio");
    EXPECT_FALSE(plexo_formatGetCodecs("mux.unknown", &video, &audio));
    EXPECT_EQ(plexo_getLastError(nullptr), PLEXO_ERROR_NOTFOUND);
}

} // namespace
