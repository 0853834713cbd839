"""Reads and writes image files with Python's PIL for the image file tests.

  pil_interop.py decode FILE...   writes FILE.rgba: the pixels PIL decodes,
                                  as RGBA bytes, rows top first
  pil_interop.py fixtures DIR     writes files PIL makes into DIR, each with
                                  NAME.rgba holding the picture it was made of
"""
import sys

from PIL import Image


def decode(paths):
    for path in paths:
        with Image.open(path) as im:
            rgba = im.convert("RGBA")
            with open(path + ".rgba", "wb") as f:
                f.write(rgba.tobytes())
            print(path, rgba.size[0], rgba.size[1])


def picture(width, height, alpha):
    im = Image.new("RGBA", (width, height))
    px = im.load()
    for y in range(height):
        for x in range(width):
            run = x // 4 * 4  # runs of four equal pixels
            px[x, y] = (
                (run * 9 + y * 3) & 0xFF,
                (y * 17 + 40) & 0xFF,
                (run * 5 + y * 11) & 0xFF,
                ((x * 29 + y * 7) & 0xFF) if alpha else 255,
            )
    return im


def fixtures(folder):
    rgba = picture(22, 13, True)
    rgb = picture(22, 13, False).convert("RGB")
    grey = rgb.convert("L")
    pal = rgb.convert("P", palette=Image.ADAPTIVE, colors=64)
    made = [
        ("bmp24.bmp", rgb, {}),
        ("bmp32.bmp", rgba, {}),
        ("bmp8.bmp", pal, {}),
        ("tga_rgb_rle.tga", rgb, {"compression": "tga_rle"}),
        ("tga_rgba_topdown.tga", rgba, {"orientation": 1}),
        ("tga_grey.tga", grey, {}),
        ("tga_pal_rle.tga", pal, {"compression": "tga_rle"}),
        ("pcx_rgb.pcx", rgb, {}),
        ("pcx_grey.pcx", grey, {}),
        ("pcx_pal.pcx", pal, {}),
        ("dds_rgba.dds", rgba, {}),
        # An odd width makes PIL pad the PCX lines, which the reader refuses.
        ("pcx_odd.pcx", picture(21, 5, False).convert("RGB"), {}),
    ]
    for name, im, options in made:
        path = folder + "/" + name
        im.save(path, **options)
        with open(path + ".rgba", "wb") as f:
            f.write(im.convert("RGBA").tobytes())
        print(name)


if __name__ == "__main__":
    if sys.argv[1] == "decode":
        decode(sys.argv[2:])
    else:
        fixtures(sys.argv[2])
