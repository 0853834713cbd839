#!/usr/bin/python3
"""Compares a screenshot with its golden picture, or runs a screenshot tool's
steps in a scratch folder and compares the picture the last one writes.

  shotcompare.py compare SHOT GOLDEN DIFF
  shotcompare.py run --golden GOLDEN --out FOLDER --step CMD ARG... [--step ...]

A picture matches its golden by the scripted sessions' rule, taken from the
session runner (tools/session/session, compare_images): no channel of a pixel
differs by more than the runner's CHANNEL_TOLERANCE, except in at most PIXEL_SHARE of
the pixels (a button moved by 8 pixels changes about 600 of them). When it
does not, a difference picture (the screenshot greyed, the differing pixels
red) is written. Every picture test compares through here: one rule for all.

`compare` takes any picture format Pillow reads (PNG, BMP, PPM, TGA); with
TL_TAKE_GOLDENS=1 a picture that does not match its golden (or has none)
becomes the golden, written as PNG.

`run` runs the steps one after the other in a scratch folder; one of them
writes the picture shot.png there. The picture is kept in FOLDER (and the
difference picture beside it when it does not match). A step that exits with
3 (no display or no OpenGL here) skips the test, except under CI=true where a
skip fails. With TL_TAKE_GOLDENS=1 a picture that does not match its golden
(or has none) becomes the golden: look at it before committing it.

Exit codes: 0 match, 1 no match or a step failed, 2 bad usage, 3 skipped.
"""
import os
import shutil
import subprocess
import sys
import tempfile

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "session", "session")
SKIP = 3


def skip(why):
    """Skips, or fails under CI=true (where every tool is expected)."""
    if os.environ.get("CI") == "true":
        print("shotcompare: %s (fails under CI=true)" % why, file=sys.stderr)
        return 1
    print("shotcompare: %s; skipped" % why, file=sys.stderr)
    return SKIP


def compare_images(shot_path, golden_path, diff_path):
    """None when the screenshot matches its golden, else why not (the
    difference picture is written to diff_path): the session runner's rule."""
    import types

    # The runner is a script without a .py name: read as a plain module.
    runner = types.ModuleType("session_runner")
    runner.__file__ = RUNNER
    with open(RUNNER, encoding="utf-8") as f:
        exec(compile(f.read(), RUNNER, "exec"), runner.__dict__)
    return runner.compare_images(shot_path, golden_path, diff_path)


def take_golden(shot_path, golden_path, why):
    """With TL_TAKE_GOLDENS=1, makes the picture the golden (as PNG): True
    when it did."""
    if os.environ.get("TL_TAKE_GOLDENS") != "1":
        return False
    from PIL import Image

    Image.open(shot_path).convert("RGB").save(golden_path, "PNG")
    print("shotcompare: %s taken as the golden (%s)" % (golden_path, why), file=sys.stderr)
    return True


def have_pil():
    try:
        import PIL.Image  # noqa: F401
    except ImportError:
        return False
    return True


def compare_main(args):
    if len(args) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    if not have_pil():
        return skip("Pillow (python3-pil) is not installed")
    if not os.path.isfile(args[0]):
        print("shotcompare: no picture '%s'" % args[0], file=sys.stderr)
        return 1
    why = "it has no golden" if not os.path.isfile(args[1]) else compare_images(*args)
    if why and not take_golden(args[0], args[1], why):
        print("shotcompare: %s differs from %s: %s" % (args[0], args[1], why), file=sys.stderr)
        return 1
    return 0


def parse_run(args):
    golden = out = None
    steps = []
    i = 0
    while i < len(args):
        if args[i] == "--golden" and i + 1 < len(args):
            golden = args[i + 1]
            i += 2
        elif args[i] == "--out" and i + 1 < len(args):
            out = args[i + 1]
            i += 2
        elif args[i] == "--step":
            steps.append([])
            i += 1
            while i < len(args) and args[i] != "--step":
                steps[-1].append(args[i])
                i += 1
        else:
            return None
    if not golden or not out or not steps or not all(steps):
        return None
    return golden, out, steps


def run_main(args):
    parsed = parse_run(args)
    if not parsed:
        print(__doc__, file=sys.stderr)
        return 2
    golden, out, steps = parsed
    if not have_pil():
        return skip("Pillow (python3-pil) is not installed")
    os.makedirs(out, exist_ok=True)
    shot = os.path.join(out, "shot.png")
    diff = os.path.join(out, "diff.png")
    for stale in (shot, diff):
        if os.path.exists(stale):
            os.remove(stale)
    with tempfile.TemporaryDirectory(prefix="shotcompare.") as scratch:
        for step in steps:
            rc = subprocess.call(step, cwd=scratch)
            if rc == SKIP:
                return skip("%s found no display or no OpenGL" % os.path.basename(step[0]))
            if rc != 0:
                print("shotcompare: %s exited with %d" % (" ".join(step), rc), file=sys.stderr)
                return 1
        written = os.path.join(scratch, "shot.png")
        if not os.path.isfile(written):
            print("shotcompare: no step wrote the picture shot.png", file=sys.stderr)
            return 1
        shutil.copyfile(written, shot)
    why = "it has no golden" if not os.path.isfile(golden) else compare_images(shot, golden, diff)
    if not why or take_golden(shot, golden, why):
        return 0
    print("shotcompare: %s differs from %s: %s" % (shot, golden, why), file=sys.stderr)
    return 1


def main(argv):
    if len(argv) >= 2 and argv[1] == "compare":
        return compare_main(argv[2:])
    if len(argv) >= 2 and argv[1] == "run":
        return run_main(argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
