#!/usr/bin/env python3
"""Makes the tiny pictures of the picture-header tests (run in this folder).

ImageMagick 6.9 `convert` draws them; the Exif thumbnail, the Exif-only
JPEG and the top-down bitmap are made from its output here:
  gif_640x480_256.gif   256-grey gradient, 256-entry table, logical screen 640x480
  gif_640x480_2.gif     one red pixel, 2-entry table, logical screen 640x480
  jfif_40x24.jpg        baseline (SOF0)
  jfif_progressive.jpg  progressive (SOF2), 40x24
  jfif_exif_thumb.jpg   jfif_40x24.jpg with an Exif segment holding an 8x8
                        JPEG thumbnail, whose frame comes first in the file
  exif_only_40x24.jpg   the same picture with the Exif segment and no JFIF
  bmp_24.bmp            4x3, 24 bits, 124-byte header
  bmp_32.bmp            4x3, 32 bits
  bmp_1.bmp             4x3, 1 bit
  bmp_topdown.bmp       bmp_24.bmp stored top down (height -3)
  bmp_os2.bmp           4x3, 24 bits, 12-byte OS/2 header
  jpeg_quad_67x37.jpg   quadrants red, lime / blue, white (34x18 at the top
                        left), baseline, no chroma subsampling
  jpeg_quad_progressive.jpg  the same, progressive
  jpeg_quad_gray.jpg    the same as one grey channel (54, 182 / 18, 255)
  jpeg_quad_cmyk.jpg    the same in CMYK (Adobe, inverted inks)
"""
import struct
import subprocess


def convert(*args):
    subprocess.run(["convert", *args], check=True)


def exif_with_thumbnail(thumb):
    ifd0 = struct.pack("<HI", 0, 14)  # no entries, IFD1 at 14
    entries = [(0x0103, 3, 1, 6), (0x0201, 4, 1, 56), (0x0202, 4, 1, len(thumb))]
    ifd1 = struct.pack("<H", len(entries))
    for tag, typ, count, value in entries:
        ifd1 += struct.pack("<HHII", tag, typ, count, value)
    ifd1 += struct.pack("<I", 0)
    tiff = b"II*\0" + struct.pack("<I", 8) + ifd0 + ifd1 + thumb
    body = b"Exif\0\0" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body


convert("-size", "256x1", "gradient:", "-page", "640x480+0+0", "gif_640x480_256.gif")
convert("-size", "1x1", "xc:red", "-page", "640x480+0+0", "gif_640x480_2.gif")
convert("-size", "40x24", "xc:blue", "-quality", "50", "jfif_40x24.jpg")
convert("-size", "40x24", "xc:blue", "-quality", "50", "-interlace", "Plane",
        "jfif_progressive.jpg")
convert("-size", "8x8", "xc:green", "-quality", "50", "-strip", "thumb.jpg")
main = open("jfif_40x24.jpg", "rb").read()
thumb = open("thumb.jpg", "rb").read()
app0_end = 4 + struct.unpack(">H", main[4:6])[0]
exif = exif_with_thumbnail(thumb)
open("jfif_exif_thumb.jpg", "wb").write(main[:app0_end] + exif + main[app0_end:])
open("exif_only_40x24.jpg", "wb").write(main[:2] + exif + main[app0_end:])
subprocess.run(["rm", "thumb.jpg"], check=True)

convert("-size", "4x3", "xc:red", "-type", "truecolor", "bmp_24.bmp")
convert("-size", "4x3", "xc:rgba(255,0,0,0.5)", "-define", "bmp:format=bmp4",
        "-type", "TrueColorAlpha", "bmp_32.bmp")
convert("-size", "4x3", "xc:red", "-type", "palette", "-colors", "2", "bmp_1.bmp")
convert("-size", "4x3", "xc:red", "-type", "truecolor", "BMP2:bmp_os2.bmp")
bmp = bytearray(open("bmp_24.bmp", "rb").read())
pixels, row = struct.unpack("<I", bmp[10:14])[0], 12
rows = [bmp[pixels + i * row:pixels + (i + 1) * row] for i in range(3)]
bmp[pixels:pixels + 3 * row] = b"".join(reversed(rows))
bmp[22:26] = struct.pack("<i", -3)
open("bmp_topdown.bmp", "wb").write(bytes(bmp))

quad = ["-size", "67x37", "xc:white", "-fill", "red", "-draw", "rectangle 0,0 33,17",
        "-fill", "lime", "-draw", "rectangle 34,0 66,17", "-fill", "blue",
        "-draw", "rectangle 0,18 33,36", "-quality", "95", "-sampling-factor", "1x1"]
convert(*quad, "jpeg_quad_67x37.jpg")
convert(*quad, "-interlace", "Plane", "jpeg_quad_progressive.jpg")
convert(*quad, "-colorspace", "Gray", "jpeg_quad_gray.jpg")
convert(*quad, "-colorspace", "CMYK", "jpeg_quad_cmyk.jpg")
