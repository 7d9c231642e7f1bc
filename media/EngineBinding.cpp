/*
 * Connects the editor to the engine library by storing callbacks in the application's hooks, the
 * startup hooks and the foreign error logger, and by handing the same library path to the player.
 * The callbacks that need the engine handler ask the application for it when they run, not when
 * they are installed. Errors from the engine or the player are sorted by type and passed to the
 * logger that fits.
 */
#include "media/EngineBinding.h"

#include <exception>

#include "base/object/Cast.h"
#include "editor/Error.h"
#include "editor/ErrorTexts.h"
#include "editor/RivazAdozezApp.h"
#include "editor/StartupHooks.h"
#include "media/EngineErrorTexts.h"
#include "media/PlayerApp.h"
#include "media/PlayerError.h"
#include "media/ReelforgeHandler.h"

namespace med {

namespace {

// Rethrows the stored exception so that the catch clauses can sort it by type. False means that
// nothing was logged. The pointer must hold an exception, as rethrowing an empty one is undefined.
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
        // A thrown null pointer still matches this clause, so it is tested before the dereference.
        if (!e) return false;
        logReelforgeError(*e, &services);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

peru::P<CReelforgeHandler> reelforgeHandler() {
    CReelforgeHandler* handler = peru::tryCast<CReelforgeHandler>(CRivazAdozezApp::getInstance()->getReelforgeHandler());
    if (!handler) throw CError(9, "Could not load libreelforgeplugin.so");
    return handler;
}

void installEngineBinding(const wxString& libraryPath) {
    // The path is captured by value because the hook outlives this call.
    CRivazAdozezApp::hooks().makeReelforgeHandler = [libraryPath]() -> peru::P<peru::IBase> {
        return peru::makeObject<CReelforgeHandler>(libraryPath);
    };
    SStartupHooks& startup = startupHooks();
    startup.createDecodeInfoStore = [] { return reelforgeHandler()->createDecodeInfoStore(); };
    startup.releaseDecodeInfoStore = [](ReelforgeDecodeInfoStore* store) {
        // The player is told even of a null store, and before the engine releases it.
        mpl::forgetDecodeInfoStore(store);
        if (store) reelforgeHandler()->releaseDecodeInfoStore(store);
    };
    startup.logEngineTexts = [](CRivazAdozezApp& services) {
        // Unlike reelforgeHandler(), a missing handler does not throw here; the debug text is just
        // left out.
        if (CReelforgeHandler* handler = peru::tryCast<CReelforgeHandler>(services.getReelforgeHandler()))
            services.logInfo(handler->getDecodeInfoStoreXMLDebugInfo());
    };
    foreignErrorLogger() = &logEngineError;
    // The player binds the same library.
    mpl::SAppPlaces player;
    player.libraryPath = libraryPath;
    mpl::installPlayer(player);
}

}  // namespace med
