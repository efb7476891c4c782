#!/usr/bin/python3
"""Trains the HD texture upscaler and writes its ZEFSRVGG weights document.

The network: a 3 x 3 convolution from RGB to 64 features, 32 convolutions
64 -> 64, one 64 -> 48, PReLU after all but the last, a pixel shuffle by 4
and the nearest-upscaled input added back. Only the first --trained middle
convolutions learn; the others are exact pass-throughs (centre tap 1 from
the same channel, bias 0, slope 1), so the document has the full shape while
a run stays within an hour on a shared CPU. --start continues from a weights
document instead of the bilinear start, so a later run can train more of
the middle convolutions.

Training images are made here, from a fixed seed: fractal noise under colour
ramps, veined and ringed patterns, shapes, DejaVu text, checks, stripes,
bricks, gradients and grey alpha masks. Each is degraded the way console
textures are: optional mild blur, a x4 box, bilinear or bicubic reduction,
8-bit rounding and sometimes fewer colours or levels; alpha masks are
thresholded to hard edges. The loss is L1 on the image minus a border.

    train_upscaler.py --out WEIGHTS [--iterations N] [--trained K] [--start WEIGHTS]
    train_upscaler.py --held-out FOLDER     (the test images, another seed)

Runs on Debian's python3-torch, python3-numpy and python3-pil, CPU only.
"""

import argparse
import math
import multiprocessing
import os
import struct
import sys
import time

# Waiting OpenMP threads sleep rather than spin: on a machine shared with
# other work, spinning threads slow every step many times over.
os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")

import numpy as np  # noqa: E402
from PIL import Image, ImageDraw, ImageFont  # noqa: E402
import torch  # noqa: E402
from torch import nn  # noqa: E402
from torch.nn import functional as F  # noqa: E402

CONV_COUNT = 32
FEATURES = 64
SCALE = 4
LAST_CHANNELS = 3 * SCALE * SCALE
DOCUMENT_BYTES = 4_853_208

HR_SIDE = 192
FONT_DIR = "/usr/share/fonts/truetype/dejavu"
FONTS = [
    "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf",
    "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansCondensed.ttf",
    "DejaVuSerif-Italic.ttf",
]
TEXT_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-:!?%&#"


# ---------------------------------------------------------------- images

def random_colour(rng):
    return tuple(int(v) for v in rng.integers(0, 256, 3))


def fractal_noise(rng, side, octaves=None):
    """Value noise summed over octaves, in 0..1."""
    octaves = octaves or int(rng.integers(3, 7))
    total = np.zeros((side, side), np.float32)
    weight_sum = 0.0
    cells = int(rng.integers(2, 6))
    persistence = float(rng.uniform(0.35, 0.7))
    weight = 1.0
    for _ in range(octaves):
        grid = rng.random((cells, cells)).astype(np.float32)
        layer = Image.fromarray(grid, mode="F").resize((side, side), Image.BICUBIC)
        total += weight * np.asarray(layer, np.float32)
        weight_sum += weight
        weight *= persistence
        cells *= 2
        if cells > side:
            break
    total /= weight_sum
    low, high = total.min(), total.max()
    return (total - low) / max(high - low, 1e-6)


def colour_ramp(rng, values):
    """Maps 0..1 values through a ramp of 2 to 4 random colours."""
    stops = int(rng.integers(2, 5))
    colours = rng.integers(0, 256, (stops, 3)).astype(np.float32)
    points = np.linspace(0.0, 1.0, stops)
    out = np.stack([np.interp(values, points, colours[:, c]) for c in range(3)], axis=-1)
    return out


def gen_noise(rng, side):
    return colour_ramp(rng, fractal_noise(rng, side))


def gen_veins(rng, side):
    """Marble or wood: a sine of distance or direction, turbulent."""
    y, x = np.mgrid[0:side, 0:side].astype(np.float32) / side
    turbulence = fractal_noise(rng, side) * float(rng.uniform(1.0, 8.0))
    freq = float(rng.uniform(2.0, 14.0)) * 2.0 * math.pi
    if rng.random() < 0.5:
        angle = float(rng.uniform(0.0, math.pi))
        base = x * math.cos(angle) + y * math.sin(angle)
    else:
        cx, cy = rng.uniform(-0.5, 1.5, 2)
        base = np.sqrt((x - cx) ** 2 + (y - cy) ** 2)
    values = 0.5 + 0.5 * np.sin(freq * base + turbulence)
    if rng.random() < 0.5:
        values = values ** float(rng.uniform(0.3, 3.0))
    return colour_ramp(rng, values)


def gen_gradient(rng, side):
    y, x = np.mgrid[0:side, 0:side].astype(np.float32) / side
    if rng.random() < 0.5:
        angle = float(rng.uniform(0.0, 2.0 * math.pi))
        values = x * math.cos(angle) + y * math.sin(angle)
    else:
        cx, cy = rng.uniform(0.0, 1.0, 2)
        values = np.sqrt((x - cx) ** 2 + (y - cy) ** 2)
    values = (values - values.min()) / max(values.max() - values.min(), 1e-6)
    return colour_ramp(rng, values)


def background(rng, side):
    pick = rng.random()
    if pick < 0.3:
        return np.full((side, side, 3), random_colour(rng), np.float32)
    if pick < 0.6:
        return gen_gradient(rng, side)
    return gen_noise(rng, side)


def draw_shapes(rng, draw, side, count, fill=None):
    for _ in range(count):
        colour = fill if fill is not None else random_colour(rng)
        kind = rng.integers(0, 5)
        x0, y0 = rng.integers(-side // 4, side, 2)
        w, h = rng.integers(side // 16, side // 2, 2)
        box = [int(x0), int(y0), int(x0 + w), int(y0 + h)]
        if kind == 0:
            draw.rectangle(box, fill=colour)
        elif kind == 1:
            draw.ellipse(box, fill=colour)
        elif kind == 2:
            points = [tuple(int(v) for v in rng.integers(-side // 4, side + side // 4, 2))
                      for _ in range(int(rng.integers(3, 7)))]
            draw.polygon(points, fill=colour)
        elif kind == 3:
            points = [tuple(int(v) for v in rng.integers(0, side, 2)) for _ in range(2)]
            draw.line(points, fill=colour, width=int(rng.integers(1, max(2, side // 24))))
        else:
            draw.rectangle(box, outline=colour, width=int(rng.integers(1, max(2, side // 32))))


def supersampled(rng, side, paint):
    """Paints at 1x (hard edges) or 4x reduced (smooth edges)."""
    factor = 1 if rng.random() < 0.4 else 4
    return paint(side * factor), factor


def to_array(image, side, factor):
    if factor != 1:
        image = image.resize((side, side), Image.BOX)
    return np.asarray(image.convert("RGB"), np.float32)


def gen_shapes(rng, side):
    base = background(rng, side)

    def paint(big):
        image = Image.fromarray(base.astype(np.uint8)).resize((big, big), Image.NEAREST)
        draw_shapes(rng, ImageDraw.Draw(image), big, int(rng.integers(3, 14)))
        return image

    image, factor = supersampled(rng, side, paint)
    return to_array(image, side, factor)


def random_text(rng, length):
    chars = rng.integers(0, len(TEXT_CHARS), length)
    text = "".join(TEXT_CHARS[c] for c in chars)
    for at in sorted(rng.integers(1, max(2, length - 1), length // 6)):
        text = text[:at] + " " + text[at + 1:]
    return text


def font(rng, size):
    name = FONTS[int(rng.integers(0, len(FONTS)))]
    try:
        return ImageFont.truetype(os.path.join(FONT_DIR, name), size)
    except OSError:
        return ImageFont.load_default()


def gen_text(rng, side):
    base = background(rng, side)
    image = Image.fromarray(base.astype(np.uint8))
    draw = ImageDraw.Draw(image)
    lines = int(rng.integers(1, 7))
    for _ in range(lines):
        size = int(rng.integers(10, 48))
        stroke = int(rng.integers(0, 3)) if rng.random() < 0.3 else 0
        xy = (int(rng.integers(-side // 4, side // 2)), int(rng.integers(-8, side - 8)))
        draw.text(xy, random_text(rng, int(rng.integers(4, 16))), font=font(rng, size),
                  fill=random_colour(rng), stroke_width=stroke, stroke_fill=random_colour(rng))
    return np.asarray(image, np.float32)


def gen_pattern(rng, side):
    y, x = np.mgrid[0:side, 0:side].astype(np.float32)
    angle = float(rng.uniform(0.0, math.pi)) if rng.random() < 0.5 else 0.0
    u = x * math.cos(angle) + y * math.sin(angle)
    v = -x * math.sin(angle) + y * math.cos(angle)
    kind = rng.integers(0, 4)
    period = float(rng.uniform(6.0, 48.0))
    if kind == 0:  # checks
        mask = (np.floor(u / period) + np.floor(v / period)) % 2
    elif kind == 1:  # stripes
        mask = (np.floor(u / period) % 2)
    elif kind == 2:  # bricks
        height = period
        width = period * float(rng.uniform(1.5, 3.0))
        row = np.floor(v / height)
        shifted = u + (row % 2) * width / 2
        mortar = float(rng.uniform(1.0, 4.0))
        mask = ((np.mod(v, height) < mortar) | (np.mod(shifted, width) < mortar)).astype(np.float32)
    else:  # grid of dots
        cu = np.mod(u, period) - period / 2
        cv = np.mod(v, period) - period / 2
        mask = (cu * cu + cv * cv < (period * float(rng.uniform(0.15, 0.45))) ** 2)
    mask = mask.astype(np.float32)[..., None]
    first, second = background(rng, side), background(rng, side)
    return first * mask + second * (1.0 - mask)


def gen_mask(rng, side):
    """A grey alpha mask: shapes or text, white on black."""
    def paint(big):
        image = Image.new("L", (big, big), 0)
        draw = ImageDraw.Draw(image)
        if rng.random() < 0.5:
            draw_shapes(rng, draw, big, int(rng.integers(2, 9)), fill=255)
        else:
            for _ in range(int(rng.integers(1, 5))):
                draw.text((int(rng.integers(-big // 4, big // 2)), int(rng.integers(-8, big - 8))),
                          random_text(rng, int(rng.integers(3, 10))),
                          font=font(rng, int(rng.integers(12, 48)) * big // side), fill=255)
        return image

    image, factor = supersampled(rng, side, paint)
    return to_array(image, side, factor)


def gen_textured(rng, side):
    """A pattern or shapes image shaded by noise, as a worn surface."""
    base = gen_pattern(rng, side) if rng.random() < 0.5 else gen_shapes(rng, side)
    shade = 0.5 + fractal_noise(rng, side)[..., None]
    return np.clip(base * shade, 0, 255)


TRAIN_GENERATORS = [gen_noise, gen_veins, gen_shapes, gen_text, gen_pattern, gen_gradient,
                    gen_mask, gen_textured]
TRAIN_WEIGHTS = [3, 2, 3, 3, 2, 1, 2, 2]


def make_training_image(args):
    seed, index = args
    rng = np.random.default_rng([seed, index])
    weights = np.array(TRAIN_WEIGHTS, np.float64)
    pick = int(rng.choice(len(TRAIN_GENERATORS), p=weights / weights.sum()))
    image = TRAIN_GENERATORS[pick](rng, HR_SIDE)
    if rng.random() < 0.3:
        image = image + rng.normal(0.0, float(rng.uniform(1.0, 6.0)), image.shape)
    return np.clip(np.rint(image), 0, 255).astype(np.uint8), pick == TRAIN_GENERATORS.index(gen_mask)


def make_pool(seed, count, workers):
    with multiprocessing.Pool(workers) as pool:
        results = pool.map(make_training_image, [(seed, i) for i in range(count)], chunksize=8)
    images = np.stack([r[0] for r in results])
    masks = np.array([r[1] for r in results])
    return images, masks


# ---------------------------------------------------------------- degradation

def gaussian_blur(batch, sigma):
    radius = max(1, int(math.ceil(2.5 * sigma)))
    taps = torch.arange(-radius, radius + 1, dtype=torch.float32)
    kernel = torch.exp(-(taps ** 2) / (2 * sigma * sigma))
    kernel = kernel / kernel.sum()
    channels = batch.shape[1]
    horizontal = kernel.view(1, 1, 1, -1).repeat(channels, 1, 1, 1)
    vertical = kernel.view(1, 1, -1, 1).repeat(channels, 1, 1, 1)
    out = F.conv2d(F.pad(batch, (radius, radius, 0, 0), mode="replicate"), horizontal,
                   groups=channels)
    return F.conv2d(F.pad(out, (0, 0, radius, radius), mode="replicate"), vertical,
                    groups=channels)


def reduce_x4(hr, how):
    if how == "box":
        return F.avg_pool2d(hr, SCALE)
    side = hr.shape[-1] // SCALE
    if how == "bilinear":
        return F.interpolate(hr, size=(side, side), mode="bilinear", align_corners=False,
                             antialias=True)
    if how == "bicubic":
        return F.interpolate(hr, size=(side, side), mode="bicubic", align_corners=False,
                             antialias=True)
    # Point-like: bilinear without a prefilter.
    return F.interpolate(hr, size=(side, side), mode="bilinear", align_corners=False)


def palette_quantise(lr, colours):
    """Fewer colours, as in an indexed texture (PIL's median cut)."""
    pixels = (lr.permute(1, 2, 0).numpy() * 255.0).round().clip(0, 255).astype(np.uint8)
    image = Image.fromarray(pixels).quantize(colors=colours, method=Image.MEDIANCUT)
    back = np.asarray(image.convert("RGB"), np.float32) / 255.0
    return torch.from_numpy(back).permute(2, 0, 1)


def degrade(hr, is_mask, rng):
    """One LR image (3, s/4, s/4) in 0..1 from an HR crop (3, s, s)."""
    source = hr[None]
    if rng.random() < 0.4:
        source = gaussian_blur(source, float(rng.uniform(0.3, 1.2)))
    how = rng.choice(["box", "box", "bilinear", "bicubic", "point"])
    lr = reduce_x4(source, how)[0].clamp(0.0, 1.0)
    if is_mask:
        if rng.random() < 0.6:
            lr = (lr >= float(rng.uniform(0.3, 0.7))).float()
    else:
        pick = rng.random()
        if pick < 0.15:
            lr = palette_quantise(lr, int(rng.choice([16, 32, 64, 256])))
        elif pick < 0.3:
            levels = float(2 ** int(rng.integers(4, 6)) - 1)
            lr = torch.round(lr * levels) / levels
    return torch.round(lr * 255.0) / 255.0


class Batches(torch.utils.data.Dataset):
    """Batch n is made from its own seed, so a run resumes and repeats
    whatever worker makes which batch."""

    def __init__(self, pool, masks, seed, count, lr_side):
        self.pool, self.masks, self.seed = pool, masks, seed
        self.count, self.lr_side = count, lr_side

    def __len__(self):
        return 1 << 30

    def __getitem__(self, step):
        rng = np.random.default_rng([self.seed, 2, step])
        return batch_of(self.pool, self.masks, rng, self.count, self.lr_side)


def batch_of(pool, masks, rng, count, lr_side):
    hr_side = lr_side * SCALE
    his, los = [], []
    for _ in range(count):
        index = int(rng.integers(0, len(pool)))
        y, x = rng.integers(0, HR_SIDE - hr_side + 1, 2)
        crop = pool[index, y:y + hr_side, x:x + hr_side]
        hr = torch.from_numpy(np.ascontiguousarray(crop)).permute(2, 0, 1).float() / 255.0
        if rng.random() < 0.5:
            hr = hr.flip(-1)
        hr = torch.rot90(hr, int(rng.integers(0, 4)), (1, 2))
        if not masks[index]:
            hr = hr[torch.from_numpy(rng.permutation(3))]
        his.append(hr.contiguous())
        los.append(degrade(hr, bool(masks[index]), rng))
    return torch.stack(los), torch.stack(his)


# ---------------------------------------------------------------- network

class Upscaler(nn.Module):
    def __init__(self, trained):
        super().__init__()
        self.first = nn.Conv2d(3, FEATURES, 3, padding=1)
        self.first_act = nn.PReLU(FEATURES)
        self.body = nn.ModuleList(nn.Conv2d(FEATURES, FEATURES, 3, padding=1)
                                  for _ in range(trained))
        self.acts = nn.ModuleList(nn.PReLU(FEATURES) for _ in range(trained))
        self.last = nn.Conv2d(FEATURES, LAST_CHANNELS, 3, padding=1)
        self.shuffle = nn.PixelShuffle(SCALE)

    def forward(self, x):
        features = self.first_act(self.first(x))
        for conv, act in zip(self.body, self.acts):
            features = act(conv(features))
        return self.shuffle(self.last(features)) + F.interpolate(x, scale_factor=SCALE,
                                                                 mode="nearest")


def bilinear_tap(sub, offset):
    t = (2 * sub - 3) / 8.0
    if offset == 0:
        return 1.0 - abs(t)
    if offset < 0:
        return -t if t < 0 else 0.0
    return t if t > 0 else 0.0


def initialise(net):
    """Starts at a bilinear enlargement: colour passes through the first
    three features, the last layer adds the bilinear taps less the centre,
    and the other weights start small."""
    with torch.no_grad():
        net.first.weight.mul_(0.1)
        net.first.bias.zero_()
        for c in range(3):
            net.first.weight[c].zero_()
            net.first.weight[c, c, 1, 1] = 1.0
        for conv in net.body:
            conv.weight.mul_(0.1)
            conv.weight.add_(torch.nn.init.dirac_(torch.empty_like(conv.weight)))
            conv.bias.zero_()
        net.last.weight.mul_(0.1)
        net.last.bias.zero_()
        for o in range(LAST_CHANNELS):
            colour, dy, dx = o // 16, o // 4 % 4, o % 4
            for ky in range(3):
                for kx in range(3):
                    tap = bilinear_tap(dy, ky - 1) * bilinear_tap(dx, kx - 1)
                    if ky == 1 and kx == 1:
                        tap -= 1.0
                    net.last.weight[o, colour, ky, kx] = tap


def pass_through():
    """Weights, biases and slopes of a middle convolution that passes its
    input through: centre tap 1 from the same channel, bias 0, slope 1."""
    return (torch.nn.init.dirac_(torch.empty(FEATURES, FEATURES, 3, 3)), torch.zeros(FEATURES),
            torch.ones(FEATURES))


def weights_document(net):
    """The ZEFSRVGG document: header, then per layer weights (out, in, 3, 3),
    biases and, but for the last, 64 slopes. Middle layers past the trained
    ones pass their input through."""
    values = []

    def layer(weight, bias, slopes):
        values.append(weight.detach().reshape(-1))
        values.append(bias.detach().reshape(-1))
        if slopes is not None:
            values.append(slopes.detach().reshape(-1))

    layer(net.first.weight, net.first.bias, net.first_act.weight)
    for conv, act in zip(net.body, net.acts):
        layer(conv.weight, conv.bias, act.weight)
    for _ in range(CONV_COUNT - len(net.body)):
        layer(*pass_through())
    layer(net.last.weight, net.last.bias, None)
    params = torch.cat(values).to(torch.float32).numpy().astype("<f4")
    header = b"ZEFSRVGG" + struct.pack("<4I", 1, CONV_COUNT, FEATURES, SCALE)
    document = header + params.tobytes()
    if len(document) != DOCUMENT_BYTES:
        raise SystemExit(f"weights document of {len(document)} bytes, not {DOCUMENT_BYTES}")
    return document


def load_document(net, path):
    """Sets the network's parameters from a weights document of the same
    shape. Middle convolutions past the network's trained ones must be
    pass-throughs, so that the network computes what the document does."""
    with open(path, "rb") as source:
        document = source.read()
    if len(document) != DOCUMENT_BYTES or document[:8] != b"ZEFSRVGG":
        raise SystemExit(f"{path}: not a weights document of this network")
    values = torch.from_numpy(np.frombuffer(document, "<f4", offset=24).copy())
    at = 0

    def take(shape):
        nonlocal at
        count = math.prod(shape)
        part = values[at:at + count].reshape(shape)
        at += count
        return part

    unchanged = pass_through()
    with torch.no_grad():
        net.first.weight.copy_(take(net.first.weight.shape))
        net.first.bias.copy_(take(net.first.bias.shape))
        net.first_act.weight.copy_(take(net.first_act.weight.shape))
        for index in range(CONV_COUNT):
            layer = tuple(take(part.shape) for part in unchanged)
            if index < len(net.body):
                for target, part in zip((net.body[index].weight, net.body[index].bias,
                                         net.acts[index].weight), layer):
                    target.copy_(part)
            elif not all(torch.equal(part, same) for part, same in zip(layer, unchanged)):
                raise SystemExit(f"{path}: middle convolution {index + 1} learns; "
                                 f"--trained {index + 1} or more is needed")
        net.last.weight.copy_(take(net.last.weight.shape))
        net.last.bias.copy_(take(net.last.bias.shape))


def write_atomic(path, data):
    temporary = path + ".tmp"
    with open(temporary, "wb") as out:
        out.write(data)
        out.flush()
        os.fsync(out.fileno())
    os.replace(temporary, path)


def psnr(a, b):
    mse = F.mse_loss(a, b).item()
    return 10.0 * math.log10(1.0 / max(mse, 1e-12))


def bicubic_x4(lr):
    return F.interpolate(lr, scale_factor=SCALE, mode="bicubic", align_corners=False)


# ---------------------------------------------------------------- held-out set

def gen_cells(rng, side):
    """Voronoi cells with dark seams: a kind the training set has not."""
    count = int(rng.integers(6, 20))
    centres = rng.uniform(0, side, (count, 2))
    colours = rng.integers(0, 256, (count, 3)).astype(np.float32)
    y, x = np.mgrid[0:side, 0:side].astype(np.float32)
    distance = np.stack([(x - cx) ** 2 + (y - cy) ** 2 for cx, cy in centres])
    order = np.sort(distance, axis=0)
    nearest = np.argmin(distance, axis=0)
    seam = (np.sqrt(order[1]) - np.sqrt(order[0])) < float(rng.uniform(1.5, 4.0))
    image = colours[nearest]
    image[seam] = image[seam] * 0.25
    return image


def gen_label(rng, side):
    """Lines of small text on a plain or graded panel: a layout the
    training text has not."""
    image = Image.fromarray(np.clip(gen_gradient(rng, side) * 0.5 + 64, 0, 255).astype(np.uint8))
    draw = ImageDraw.Draw(image)
    ink = random_colour(rng)
    y = int(rng.integers(0, 6))
    while y < side - 10:
        size = int(rng.integers(11, 20))
        draw.text((int(rng.integers(0, 8)), y), random_text(rng, 10), font=font(rng, size),
                  fill=ink)
        y += size + int(rng.integers(1, 5))
    return np.asarray(image, np.float32)


HELD_OUT = [("text", gen_label), ("cells", gen_cells), ("textured", gen_textured),
            ("shapes", gen_shapes)]
HELD_OUT_SEED = 20261218
HELD_OUT_SIDE = 64


def write_held_out(folder):
    """Small HR images and their box-reduced LR forms as PNG files."""
    os.makedirs(folder, exist_ok=True)
    for index, (name, generate) in enumerate(HELD_OUT):
        rng = np.random.default_rng([HELD_OUT_SEED, index])
        hr = np.clip(np.rint(generate(rng, HELD_OUT_SIDE)), 0, 255).astype(np.uint8)
        tensor = torch.from_numpy(hr).permute(2, 0, 1).float()[None] / 255.0
        lr = torch.round(F.avg_pool2d(tensor, SCALE)[0] * 255.0).clamp(0, 255)
        lr = lr.permute(1, 2, 0).numpy().astype(np.uint8)
        Image.fromarray(hr).save(os.path.join(folder, f"{name}_hr.png"), optimize=True)
        Image.fromarray(lr).save(os.path.join(folder, f"{name}_lr.png"), optimize=True)


# ---------------------------------------------------------------- training

def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", help="weights document to write")
    parser.add_argument("--held-out", help="write the held-out images to this folder and stop")
    parser.add_argument("--seed", type=int, default=110)
    parser.add_argument("--iterations", type=int, default=5000)
    parser.add_argument("--trained", type=int, default=4,
                        help="middle convolutions that learn (1..32)")
    parser.add_argument("--batch", type=int, default=8)
    parser.add_argument("--patch", type=int, default=32, help="LR patch side")
    parser.add_argument("--pool", type=int, default=2000, help="training images made")
    parser.add_argument("--lr", type=float, default=4e-4)
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--start", help="weights document to start from instead of bilinear")
    parser.add_argument("--checkpoint", help="checkpoint file (resumed when present)")
    parser.add_argument("--every", type=int, default=100, help="iterations between checkpoints")
    args = parser.parse_args()

    if args.held_out:
        write_held_out(args.held_out)
        return
    if not args.out or not 1 <= args.trained <= CONV_COUNT:
        parser.error("--out and --trained 1..32 are needed")

    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    started = time.time()
    pool, masks = make_pool(args.seed, args.pool, max(1, args.threads))
    print(f"{len(pool)} training images ({masks.sum()} masks) in {time.time() - started:.0f} s",
          flush=True)
    valid_pool, valid_masks = make_pool(args.seed + 1, 64, max(1, args.threads))
    valid_lr, valid_hr = batch_of(valid_pool, valid_masks, np.random.default_rng(args.seed + 1),
                                  64, 32)

    net = Upscaler(args.trained)
    if args.start:
        load_document(net, args.start)
    else:
        initialise(net)
    optimiser = torch.optim.Adam(net.parameters(), lr=args.lr)
    schedule = torch.optim.lr_scheduler.LambdaLR(
        optimiser, lambda step: 0.5 * (1.0 + math.cos(math.pi * min(step, args.iterations)
                                                      / args.iterations)) * 0.98 + 0.02)
    step = 0
    if args.checkpoint and os.path.exists(args.checkpoint):
        state = torch.load(args.checkpoint)
        net.load_state_dict(state["net"])
        optimiser.load_state_dict(state["optimiser"])
        schedule.load_state_dict(state["schedule"])
        step = state["step"]
        print(f"resumed at step {step}", flush=True)

    border = 4 * SCALE
    running = 0.0
    tick = time.time()
    batches = torch.utils.data.DataLoader(
        Batches(pool, masks, args.seed, args.batch, args.patch + 8), batch_size=None,
        sampler=range(step, args.iterations), num_workers=2, prefetch_factor=4)
    for lr_batch, hr_batch in batches:
        out = net(lr_batch)
        loss = F.l1_loss(out[..., border:-border, border:-border],
                         hr_batch[..., border:-border, border:-border])
        optimiser.zero_grad()
        loss.backward()
        optimiser.step()
        schedule.step()
        step += 1
        running += loss.item()
        if step % args.every == 0 or step == args.iterations:
            with torch.no_grad():
                out = net(valid_lr).clamp(0.0, 1.0)
            crop = (Ellipsis, slice(border, -border), slice(border, -border))
            gain = psnr(out[crop], valid_hr[crop]) - psnr(
                bicubic_x4(valid_lr).clamp(0.0, 1.0)[crop], valid_hr[crop])
            print(f"step {step} loss {running / args.every:.5f} valid gain over bicubic "
                  f"{gain:+.3f} dB ({(time.time() - tick) / args.every:.2f} s/step)", flush=True)
            running = 0.0
            tick = time.time()
            write_atomic(args.out, weights_document(net))
            if args.checkpoint:
                torch.save({"net": net.state_dict(), "optimiser": optimiser.state_dict(),
                            "schedule": schedule.state_dict(), "step": step},
                           args.checkpoint + ".tmp")
                os.replace(args.checkpoint + ".tmp", args.checkpoint)
    print(f"done in {time.time() - started:.0f} s", flush=True)


if __name__ == "__main__":
    sys.exit(main())
