/*
 * Connects the media engine to the shell by filling the shell's hooks with lambdas and function
 * pointers. installEngineBinding only registers them and creates no handler itself. The lambdas
 * run later, and the ones that need the handler ask the services object for it at that moment.
 * Errors arrive as an exception_ptr and are told apart by rethrowing them inside a try block, once
 * for the log and once for the user's text.
 */
#include "editor/media/EngineBinding.h"

#include <exception>

#include "base/object/Cast.h"
#include "editor/shell/Error.h"
#include "editor/shell/ErrorTexts.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/StartupHooks.h"
#include "editor/media/EngineErrorTexts.h"
#include "editor/media/PlayerApp.h"
#include "editor/media/PlayerError.h"
#include "editor/media/PlexoVideoManager.h"
#include "editor/media/ReelforgeHandler.h"

namespace med {

namespace {

// True means the error was recognized and logged. The error must hold an exception, because
// rethrowing a null exception_ptr is undefined.
bool logEngineError(const std::exception_ptr& error, CRivazAdozezApp& services) {
    try {
        std::rethrow_exception(error);
    } catch (const CReelforgeError& e) {
        logReelforgeClientError(e, &services);
        return true;
    } catch (const reelforge::IError& e) {
        logReelforgeError(e, &services);
        return true;
    } catch (const mpl::IError& e) {
        mpl::logMplError(e, &services);
        return true;
    } catch (const reelforge::IError* e) {
        // The engine's error may also be thrown as a pointer; a null one has nothing to log and
        // counts as not recognized.
        if (!e) return false;
        logReelforgeError(*e, &services);
        return true;
    } catch (...) {
        return false;
    }
}

// Empty texts fall back to the what-text, so a dialog never shows nothing.
wxString shownText(const char* string, const char* what) {
    if (string && *string) return wxString::FromUTF8(string);
    return what ? wxString::FromUTF8(what) : wxString();
}

}  // namespace

bool describeEngineError(const std::exception_ptr& error, wxString& text) {
    try {
        std::rethrow_exception(error);
    } catch (const reelforge::IError& e) {
        text = shownText(e.getString(), e.getWhat());
    } catch (const mpl::IError& e) {
        text = shownText(e.getString(), e.getWhat());
    } catch (const reelforge::IError* e) {
        // Returning here leaves the caller's text untouched, as the catch-all below does.
        if (!e) return false;
        text = shownText(e->getString(), e->getWhat());
    } catch (...) {
        return false;
    }
    return true;
}

void installEngineErrorTexts() {
    foreignErrorLogger() = &logEngineError;
    foreignErrorDescriber() = &describeEngineError;
}

peru::P<CReelforgeHandler> reelforgeHandler() {
    CReelforgeHandler* handler = peru::tryCast<CReelforgeHandler>(CRivazAdozezApp::getInstance()->getReelforgeHandler());
    // Raising instead of returning null lets the hooks below use the result without a check.
    if (!handler) throw CError(9, "Could not load libreelforgeplugin.so");
    return handler;
}

void installEngineBinding(const wxString& libraryPath) {
    // The path is captured by value because the lambda outlives the reference passed in.
    CRivazAdozezApp::hooks().makeReelforgeHandler = [libraryPath]() -> peru::P<peru::IBase> {
        return peru::makeObject<CReelforgeHandler>(libraryPath);
    };
    // The start-up's default hooks start and stop its clean-up thread.
    CRivazAdozezApp::hooks().makeVideoManager = []() -> peru::P<peru::IBase> {
        return peru::makeObject<CPlexoVideoManager>();
    };
    SStartupHooks& startup = startupHooks();
    startup.createDecodeInfoStore = [] { return reelforgeHandler()->createDecodeInfoStore(); };
    startup.releaseDecodeInfoStore = [](ReelforgeDecodeInfoStore* store) {
        // The player drops the store before the handler releases it, so it does not keep a pointer
        // to a released store. A null store asks for no handler, so it cannot raise error 9.
        mpl::forgetDecodeInfoStore(store);
        if (store) reelforgeHandler()->releaseDecodeInfoStore(store);
    };
    startup.logEngineTexts = [](CRivazAdozezApp& services) {
        // Casts directly instead of calling reelforgeHandler(): without a handler the log merely
        // lacks this text and no error is raised.
        if (CReelforgeHandler* handler = peru::tryCast<CReelforgeHandler>(services.getReelforgeHandler()))
            services.logInfo(handler->getDecodeInfoStoreXMLDebugInfo());
    };
    installEngineErrorTexts();
    // The player binds the same library.
    mpl::SAppPlaces player;
    player.libraryPath = libraryPath;
    mpl::installPlayer(player);
}

}  // namespace med
