# The sample game's personality: the handlers the game calls by name.

import Ostrel


def onPreparation(isDebug):
    return True


def onInitialize(params, platform, isMaster):
    print("Lighthouse starts on", platform)
    return True


def onFinalize():
    pass
