# The sample game's personality: the handlers the game calls by name. It registers the arrow and the
# scene, keeps one player account with the number of clicks in its settings, reads back the save file the
# scene writes, and with " -s:frames=N" quits after N frames.

import Ostrel

import LighthouseScene

# The account setting that counts the clicks on the lighthouse, and the save file the scene writes.
CLICKS = "Clicks"
SAVE_FILE = LighthouseScene.SAVE_FILE


class DefaultArrow(Ostrel.Arrow):
    pass


def onPreparation(isDebug):
    if not Ostrel.addArrowPrototype("Default", DefaultArrow):
        return False
    return Ostrel.addScenePrototype("Lighthouse", LighthouseScene.LighthouseScene)


def onCreateAccount(accountId):
    # Raised with the account current, for a new account and for one about to be read from its folder, so
    # the setting is declared before a saved value replaces its default.
    Ostrel.addSetting(CLICKS, "0", None)


def parameters(text):
    """The "key=value" words of the -s: parameters as a dict."""
    found = {}
    for word in text.split():
        key, _, value = word.partition("=")
        found[key] = value
    return found


class FrameCounter(object):
    """Counts the frames the game ticks and quits the game after the given number."""

    def __init__(self, frames):
        self.left = frames

    def __call__(self, timingId, value, done):
        if self.left <= 0:
            return
        self.left -= 1
        if self.left == 0:
            print("Lighthouse quits after its frames")
            Ostrel.quitApplication()


def onInitialize(params, platform, isMaster):
    print("Lighthouse starts on", platform)
    if not Ostrel.hasCurrentAccount():
        accountId = Ostrel.createAccount()
        if accountId is None:
            return False
        Ostrel.selectAccount(accountId)
    print("Lighthouse account", Ostrel.getCurrentAccountName(), "clicks", Ostrel.getSetting(CLICKS))

    save = Ostrel.loadUserBinaryFile(SAVE_FILE)
    if save is None:
        print("Lighthouse has no save yet")
    else:
        print("Lighthouse save read back:", save.decode("utf-8", "replace"))

    frames = parameters(params).get("frames")
    if frames is not None and frames.isdigit() and int(frames) > 0:
        # A global timing of a very long interpolation calls back on every tick and stays across scene
        # switches.
        Ostrel.addGlobalInterpolatorLinearFloat(1.0e9, 0.0, 1.0, FrameCounter(int(frames)))

    Ostrel.setCurrentScene("Lighthouse", True, False, None)
    return True


def onAccountFinalize():
    print("Lighthouse onAccountFinalize")


def onFinalize():
    print("Lighthouse onFinalize")


def onDestroy():
    print("Lighthouse onDestroy")
