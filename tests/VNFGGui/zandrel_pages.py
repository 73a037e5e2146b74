#!/usr/bin/python3
# Drives the real desktop program through its accessibility interface, its
# mouse and its keys, and keeps a PNG screenshot of each page it shows:
#  1. on the simulated CoaXPress frame grabber, whose camera takes a
#     description with an analog-control Gain feature: a new project, the
#     Frame Grabber page with its DeviceInformation rows
#     (zandrel-grabber-page.png); Detect cameras and the camera's page filtered
#     by "gain" (zandrel-camera-gain.png); the firmware update wizard walked
#     with an update file written here, its progress page
#     (zandrel-firmware-progress.png), and the simulated flash holding the
#     file's image after the program ended;
#  2. on the camera-simulator board: Detect cameras, the Video source page
#     switched to the vertical ramp, the camera's VideoSourcePatternType
#     following it, and the page (zandrel-video-source.png).
# Each run ends with File > Exit and must end with 0.
# Arguments: the program, the folder for the screenshots, and the
# journey ("grabber" or "simulator"); each runs in a session of its own.
import os
import struct
import subprocess
import sys
import zlib

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zandrel_driver import (check, choose, click, failures, filter_page, image_size, messages,  # noqa: E402
                            new_project, nodes, one, open_tab, press, row, rows, showing, start_in_home, text_of,
                            wait_for, window_id, window_size)

import pyatspi  # noqa: E402

zandrel, folder, journey = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
Atspi.set_timeout(3000, 30000)
# The demo boards' product ids: 0xFACE0000 with the simulated board's id.
GRABBER_PID, SIMULATOR_PID = 0x400, 0x100
VENDOR_ID = 0x1E7A
PAGE_SIZE = (780, 1000)


def write_gain_description(path):
    # The demo camera's description with an AnalogControl category: a gain
    # selector, the Gain itself (a float register), its automatic mode and a
    # raw gain, on registers the simulated camera keeps in its memory.
    source = os.path.join(os.path.dirname(zandrel), "GrabberDemoCxpCamera.xml")
    with open(source, encoding="utf-8") as f:
        xml = f.read()
    reg = ('<IntReg Name="%s"><Address>%s</Address><Length>4</Length><AccessMode>RW</AccessMode>'
           '<pPort>Device</pPort><Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>'
           '</IntReg>\n')
    added = ('<Category Name="AnalogControl" NameSpace="Standard"><ToolTip>Gain of the sensor</ToolTip>'
             '<pFeature>GainSelector</pFeature><pFeature>Gain</pFeature><pFeature>GainAuto</pFeature>'
             '<pFeature>GainRaw</pFeature></Category>\n'
             '<Enumeration Name="GainSelector"><EnumEntry Name="All"><Value>0</Value></EnumEntry>'
             '<EnumEntry Name="Red"><Value>1</Value></EnumEntry><pValue>GainSelectorReg</pValue></Enumeration>\n'
             '<Float Name="Gain"><ToolTip>Amplification of the sensor signal</ToolTip><pValue>GainReg</pValue>'
             '<Min>0</Min><Max>24</Max></Float>\n'
             '<FloatReg Name="GainReg"><Address>0x7008</Address><Length>8</Length><AccessMode>RW</AccessMode>'
             '<pPort>Device</pPort><Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess></FloatReg>\n'
             '<Enumeration Name="GainAuto"><EnumEntry Name="Off"><Value>0</Value></EnumEntry>'
             '<EnumEntry Name="Once"><Value>1</Value></EnumEntry><EnumEntry Name="Continuous"><Value>7</Value>'
             '</EnumEntry><pValue>GainAutoReg</pValue></Enumeration>\n'
             '<Integer Name="GainRaw"><pValue>GainRawReg</pValue><Min>0</Min><Max>1023</Max><Inc>1</Inc>'
             '</Integer>\n' + reg % ("GainSelectorReg", "0x7000") + reg % ("GainAutoReg", "0x7010") +
             reg % ("GainRawReg", "0x7014"))
    anchor = "<pFeature>DeviceControl</pFeature>"
    if not check(anchor in xml and "</RegisterDescription>" in xml, "the demo camera's description to extend"):
        return None
    xml = xml.replace(anchor, anchor + "\n    <pFeature>AnalogControl</pFeature>", 1)
    xml = xml.replace("</RegisterDescription>", added + "</RegisterDescription>")
    with open(path, "w", encoding="utf-8") as f:
        f.write(xml)
    return path


def firmware_image():
    return bytes((i * 11 + 3) & 0xFF for i in range(1024 * 1024))


def write_update_file(path, board_id):
    # The 32-byte header (board id, vendor id, minor 2, major 7, CRC-32 of
    # the image, flags, third number 5, build time 0), then the image.
    image = firmware_image()
    header = struct.pack("<IIHHIIIII", board_id, VENDOR_ID, 2, 7, zlib.crc32(image), 0, 5, 0, 0)
    with open(path, "wb") as f:
        f.write(header + image)
    return path


def flash_holds(path, image):
    # The board's flash keeps each byte of the image bit-reversed.
    reverse = bytes(int("{:08b}".format(b)[::-1], 2) for b in range(256))
    if not os.path.exists(path):
        return False
    with open(path, "rb") as f:
        return image.translate(reverse) in f.read()




def end_program(process, app, frame):
    menus = one(frame, role="menu bar", depth=2)
    choose(menus, "File", "Exit")
    # A project whose features were written asks whether to save it first;
    # the pages' runs keep nothing, so the answer is Discard.
    question = wait_for(lambda: process.poll() is not None or one(app, role="push button", name="Discard"), 30)
    if question is not None and question is not True:
        check(True, "Exit asks about the modified project; Discard")
        press(question)
    try:
        code = process.wait(60)
    except subprocess.TimeoutExpired:
        process.kill()
        code = process.wait()
    check(code == 0, "the program ends with 0 (%s)" % code)




def float_project_window(app, frame):
    # The project window's dock floats beside the main window, in a size
    # where its pages read well.
    dock = one(frame, role="frame", name="Project", depth=2)
    if check(dock is not None, "the project window's dock"):
        press(one(dock, role="push button", name="Float", depth=1))
    project = wait_for(lambda: one(app, role="frame", name="Project", depth=1))
    check(project is not None, "the project window floats")
    subprocess.run(["xdotool", "search", "--name", "^Project$", "windowmove", "1200", "0", "windowsize",
                    str(PAGE_SIZE[0]), str(PAGE_SIZE[1])], check=False)
    wait_for(lambda: window_size("^Project$") == PAGE_SIZE, 10)
    return project






def screenshot(title, name, what):
    path = os.path.join(folder, name)
    if os.path.exists(path):
        os.remove(path)
    window = window_id(title)
    shot = subprocess.run(["import", "-window", window, path]) if window else None
    size = image_size(path) if os.path.exists(path) else None
    check(shot is not None and shot.returncode == 0 and size == window_size(title),
          "a screenshot of %s: %s %s" % (what, path, size))












def grabber_journey():
    work = os.path.join(os.environ["HOME"], "grabber")
    os.makedirs(work, exist_ok=True)
    description = write_gain_description(os.path.join(os.environ["HOME"], "GainCamera.xml"))
    update = write_update_file(os.path.join(os.environ["HOME"], "update.bin"), 0xFACE0000 | GRABBER_PID)
    process, app = start_in_home(zandrel, "grabber", [
        ("_debug.VNFGLib.ServiceLessRun", 1), ("_conf.DemoDevicePID", GRABBER_PID),
        ("_conf.CameraXMLPath", description), ("_conf.VNHWLib.Demo_Device.FlashFolder", work),
        # The simulated camera is up the moment its power is: detection need not wait for it to boot.
        ("_conf.VNFGLib.CXP.CameraDiscoveryTimeoutDefault", 0)])
    if app is None:
        process.kill()
        return
    frame = new_project(app)
    if frame is None:
        process.kill()
        return
    project = float_project_window(app, frame)

    # The Frame Grabber page with its DeviceInformation rows open.
    open_tab(project, "Frame Grabber")
    category = wait_for(lambda: showing(project, role="table cell", name="DeviceInformation"), 20)
    if check(category is not None, "the grabber page lists DeviceInformation"):
        extents = category.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(extents.x + 5), str(extents.y + extents.height // 2), "click",
                        "--repeat", "2", "1"], check=False)
    tree = category.parent if category is not None else None
    firmware = wait_for(lambda: row(tree, "DeviceFirmwareVersion"), 10) if tree else None
    check(firmware is not None and firmware[1] != "", "the grabber page shows the firmware version (%s)" % firmware)
    screenshot("^Project$", "zandrel-grabber-page.png", "the Frame Grabber page")

    # The camera with the gain description: its page filtered by "gain".
    toolbar = one(frame, role="tool bar", depth=4)
    detect = wait_for(lambda: showing(toolbar, role="push button", name="Detect cameras"))
    if check(detect is not None, "the Detect cameras button"):
        click(detect)
    check(wait_for(lambda: "1 camera(s) opened" in messages(app), 60), "Detect cameras opens the camera")
    open_tab(project, "Cameras")
    tree = filter_page(project, "gain")
    expected = ["AnalogControl", "GainSelector", "Gain", "GainAuto", "GainRaw"]
    shown = wait_for(lambda: [r[0] for r in rows(tree)] == expected and rows(tree), 10) if tree else None
    check(shown, "the filter leaves the gain rows under AnalogControl (%s)" % (rows(tree) if tree else None))
    screenshot("^Project$", "zandrel-camera-gain.png", "the camera page filtered by 'gain'")

    # The firmware update wizard on the grabber.
    choose(one(frame, role="menu bar", depth=2), "Device Control", "Firmware update...")
    wizard = wait_for(lambda: one(app, role="dialog", name="Fimware update", depth=1), 20)
    if check(wizard is not None, "the firmware update wizard opens"):
        firmware_wizard(app, wizard, update, firmware[1] if firmware else None)
    end_program(process, app, frame)
    check(flash_holds(os.path.join(work, "SimFlash_%08X.bin" % (0xFACE0000 | GRABBER_PID)), firmware_image()),
          "the board's flash holds the update file's image")


def firmware_wizard(app, wizard, update, running):
    current = wait_for(lambda: showing(wizard, role="label", name="Your current firmware version:"))
    versions = [label.name for label in current.parent if label.getRoleName() == "label"] if current else []
    check(running is not None and len(versions) > 1 and versions[1].startswith(running),
          "the wizard shows the running firmware %s (%s)" % (running, versions))
    field = showing(wizard, role="text")
    if check(field is not None, "the wizard's file field"):
        click(field, 0.5)
        subprocess.run(["xdotool", "type", "--delay", "5", update], check=False)
        check(wait_for(lambda: text_of(field) == update, 10), "the file field takes the update file")
    click(showing(wizard, role="push button", name="Next >"), 0.5)
    confirmation = wait_for(lambda: showing(wizard, role="label", name="Confirmation"), 20)
    check(confirmation is not None and showing(wizard, role="label", name="7.2.5") is not None,
          "the confirmation page shows the file's version 7.2.5")
    click(showing(wizard, role="push button", name="Next >"), 0.5)
    check(wait_for(lambda: showing(wizard, role="label", name="Updating firmware"), 20), "the progress page")
    bars = nodes(wizard, role="progress bar")

    def progress():
        values = [bar.queryValue().currentValue for bar in bars]
        ended = showing(wizard, role="label", prefix="Update ")
        if ended is not None or any(0 < value < 100 for value in values):
            return values, ended.name if ended is not None else None
        return None

    # Caught while a bar moves when the screenshot comes in time; a fast
    # update is caught at its end, still on the progress page.
    caught = wait_for(progress, 60)
    screenshot("^Fimware update$", "zandrel-firmware-progress.png", "the wizard's progress page %s" % (caught,))
    result = wait_for(lambda: showing(wizard, role="label", prefix="Update "), 60)
    check(result is not None and result.name == "Update completed.",
          "the update ends with 'Update completed.' (%s)" % (result.name if result else None))
    check([bar.queryValue().currentValue for bar in bars] == [100, 100], "both progress bars at 100%")
    click(showing(wizard, role="push button", name="Next >"), 0.5)
    understood = wait_for(lambda: showing(wizard, role="check box", prefix="I understand"), 20)
    finish = showing(wizard, role="push button", name="I will power down PC later")
    check(understood is not None and finish is not None and not finish.getState().contains(pyatspi.STATE_ENABLED),
          "the power-down page's Finish waits for its check box")
    if understood is not None and finish is not None:
        click(understood, 0.05)
        check(wait_for(lambda: finish.getState().contains(pyatspi.STATE_ENABLED), 10), "Finish enabled")
        click(finish, 0.5)
    check(wait_for(lambda: one(app, role="dialog", name="Fimware update", depth=1) is None, 20),
          "the wizard closes")


def simulator_journey():
    process, app = start_in_home(zandrel, "simulator", [
        ("_debug.VNFGLib.ServiceLessRun", 1), ("_conf.DemoDevicePID", SIMULATOR_PID)])
    if app is None:
        process.kill()
        return
    frame = new_project(app)
    if frame is None:
        process.kill()
        return
    toolbar = one(frame, role="tool bar", depth=4)
    detect = wait_for(lambda: showing(toolbar, role="push button", name="Detect cameras"))
    if check(detect is not None, "the Detect cameras button"):
        click(detect)
    check(wait_for(lambda: "1 camera(s) opened" in messages(app), 60), "Detect cameras opens the output camera")
    project = float_project_window(app, frame)

    open_tab(project, "Video source")
    pattern = wait_for(lambda: showing(project, role="radio button", name="Pattern:"), 20)
    check(pattern is not None and pattern.getState().contains(pyatspi.STATE_CHECKED),
          "the video source is the pattern")
    vertical = showing(project, role="radio button", name="Vertical")
    if check(vertical is not None, "the page offers the vertical ramp"):
        click(vertical, 0.1)
        check(wait_for(lambda: vertical.getState().contains(pyatspi.STATE_CHECKED), 10), "the vertical ramp chosen")

    # The camera's own feature follows the page.
    open_tab(project, "Camera")
    tree = filter_page(project, "VideoSourcePatternType")
    kind = wait_for(lambda: row(tree, "VideoSourcePatternType"), 10) if tree else None
    check(kind is not None and kind[1] == "2" and kind[3], "the camera's VideoSourcePatternType is 2, marked to save (%s)"
          % kind)

    open_tab(project, "Video source")
    check(wait_for(lambda: showing(project, role="radio button", name="Vertical") is not None and showing(
        project, role="radio button", name="Vertical").getState().contains(pyatspi.STATE_CHECKED), 10),
          "the page still shows the vertical ramp")
    screenshot("^Project$", "zandrel-video-source.png", "the Video source page")
    end_program(process, app, frame)


{"grabber": grabber_journey, "simulator": simulator_journey}[journey]()
print("%d step(s) failed" % len(failures) if failures else "every step held", flush=True)
sys.exit(1 if failures else 0)
