"""Pictures of events: for each module a raster of channel (0 to 63) against time bin, from the raw
64-bit samples (bit i of a sample is channel i), channels with a signal in a second colour and marked.

    from mdevent import display
    canvas = display.draw("events.root", 3)              # a ROOT.TCanvas to show or to change
    display.draw("events.root", 3, output="event.png")   # the same picture written to a file
    display.write("events.root", [1, 2, 3], "events.pdf")  # one page per event
"""

import os

WIDTH = 1600
HEIGHT = 1200


def draw(file, position, output=None, width=WIDTH, height=HEIGHT, canvas=None):
    """Draws the event at `position` (from 1) of event file `file` and returns the canvas.

    Draws onto `canvas` when one is given, else onto a new ROOT.TCanvas of `width` x `height` pixels.
    With `output`, also writes the picture there, in the format its extension names (.png, .pdf, .svg).
    Raises LookupError when the position holds no event.
    """
    from ._analysis import ROOT, md

    events = md.File(str(file), md.File.eRead)
    event = md.Event()
    result = events.Read(event, position)
    if result != md.File.eOk:
        raise LookupError("%s: position %d %s" % (file, position,
                          "is past the last event" if result == md.File.eEnd else "holds no event"))
    if canvas is None:
        canvas = ROOT.TCanvas("mdevent_event_%d" % position, "event %d" % position, width, height)
        canvas.SetCanvasSize(width, height)
    # The File hands the key name to the trigger's T3 algorithm when it delivers an event.
    md.EventPicture.Draw(canvas, event, str(file), position, event.GetTrigger().GetT3Algorithm())
    canvas.Update()
    if output is not None:
        canvas.SaveAs(os.fspath(output))
    return canvas


def write(file, positions, output, width=WIDTH, height=HEIGHT):
    """Writes one page per position of `file` to `output` in ROOT's batch graphics (see draw).

    A PDF holds every page; other formats get one file per event when there are several, named with the
    position before the extension (event-3.png). Returns 0 when every page was written, 1 otherwise
    (with an error line on standard error for each position that could not be drawn).
    """
    from ._analysis import ROOT

    if isinstance(positions, int):
        positions = [positions]
    wanted = ROOT.std.vector["unsigned int"]([int(p) for p in positions])
    return int(ROOT.md.WriteEventPictures(str(file), wanted, os.fspath(output), ROOT.std.cerr, width, height))
