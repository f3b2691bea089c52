# The sample game's scene: a main 2D layer with the lighthouse, the greeting under it and a hot spot over
# the lighthouse. A click on it plays the click sound, counts the click in the account's settings and
# writes the save file.

import Ostrel

SAVE_FILE = "lighthouse.sav"
CLICKS = "Clicks"

# Where the lighthouse stands (its picture is 128 x 128) and where the greeting begins, in content pixels.
LIGHTHOUSE = (448.0, 280.0)
LIGHTHOUSE_SIZE = 128.0
GREETING = (400.0, 440.0)
# Direct3D 9 puts pixel centres on whole coordinates: a picture drawn half a pixel up and to the left
# covers its pixels texel for texel, where one drawn at whole coordinates is sampled between texels.
TEXEL_ALIGN = -0.5


class LighthouseScene(Ostrel.Scene):
    def onCreate(self):
        layer = Ostrel.createNode("Layer2D")
        layer.setName("Main")
        self.addChildren(layer)
        layer.setMain(True)

        sprite = Ostrel.createNode("Sprite")
        sprite.setName("Lighthouse")
        sprite.setImageResource("Lighthouse")
        sprite.setLocalPosition((LIGHTHOUSE[0] + TEXEL_ALIGN, LIGHTHOUSE[1] + TEXEL_ALIGN))
        layer.addChildren(sprite)

        greeting = Ostrel.createNode("TextField")
        greeting.setName("Greeting")
        greeting.setTextByKey("ID_GREETING")
        greeting.setLocalPosition(GREETING)
        layer.addChildren(greeting)

        x, y = LIGHTHOUSE
        size = LIGHTHOUSE_SIZE
        spot = Ostrel.createNode("HotSpot")
        spot.setName("LighthouseSpot")
        spot.setPolygon([(x, y), (x + size, y), (x + size, y + size), (x, y + size)])
        spot.setEventListener(onHandleMouseButtonEvent=self.onLighthouseClick)
        layer.addChildren(spot)

    def onLighthouseClick(self, spot, touchId, button, isDown):
        print("clicked", touchId, button, isDown)
        if isDown is not True:
            return True
        Ostrel.soundPlay("Click", False, None)
        clicks = Ostrel.getSettingUInt(CLICKS)
        clicks = 1 if clicks is None else clicks + 1
        Ostrel.changeSetting(CLICKS, str(clicks))
        save = "clicks=%d" % clicks
        if Ostrel.writeUserBinaryFile(SAVE_FILE, save.encode("utf-8")):
            print("Lighthouse saved", save)
        return True
