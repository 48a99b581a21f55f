"""What the scripts that draw the application's images share: shapes as tests of a
point, and writers of RGBA pixels (rows top to bottom, 8 bits a channel) as PNG and TIFF."""
import struct, zlib


def png(path, w, h, pixels):
    raw = b''.join(b'\0' + bytes(pixels[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def tiff(path, w, h, pixels):
    """One uncompressed strip with unassociated alpha."""
    data = bytes(pixels)
    bits_offset = 8
    strip_offset = bits_offset + 8
    ifd_offset = strip_offset + len(data)
    entries = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 4, bits_offset), (259, 3, 1, 1),
               (262, 3, 1, 2), (273, 4, 1, strip_offset), (277, 3, 1, 4), (278, 3, 1, h),
               (279, 4, 1, len(data)), (284, 3, 1, 1), (338, 3, 1, 2)]
    out = b'II*\0' + struct.pack('<I', ifd_offset) + struct.pack('<4H', 8, 8, 8, 8) + data
    out += struct.pack('<H', len(entries))
    for tag, kind, count, value in entries:
        packed = struct.pack('<H', value) + b'\0\0' if kind == 3 and count == 1 else struct.pack('<I', value)
        out += struct.pack('<HHI', tag, kind, count) + packed
    out += struct.pack('<I', 0)
    with open(path, 'wb') as f:
        f.write(out)


# Shapes: functions of (x, y), y downward, true inside.
def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1

def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r

def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)
