#!/usr/bin/env python3
"""Every formula of the table evaluated one point at a time from its definition, against
the table's own field (formula_values, given as the first argument).

For each formula and a few sets of parameter values, seeded points in its box (and a
quarter beyond every side) are evaluated here and by the program. Values must agree to
rounding: continuous fields within a relative 1e-10 (the program's forms differ from these
in the order of operations and in how powers and turns are made, a few units in the last
place per step, which an orbit can multiply by its derivative: up to about 1e3 over the
start iterations of the Julia sets); inside/outside fields exactly. A point whose orbit
passes within a relative 1e-9 of a test (the escape radius, the Menger fold's middle, a
sheet of the digits) may fall either way by that rounding: it is left out of the
comparison, and no more than 5 % of a formula's points may be. Every branch of each
formula's folds and tests must have been taken by some point, so that no part of a
definition goes unchecked.
"""
import math
import random
import subprocess
import sys

TOLERANCE = 1e-10
AMBIGUOUS = 1e-9
MAX_LEFT_OUT = 0.05
POINTS = 3000


class Trace:
    """The branches one evaluation took and how close it came to a test."""

    def __init__(self):
        self.margin = math.inf
        self.hits = set()

    def hit(self, label):
        self.hits.add(label)

    def near(self, a, b):
        if math.isnan(a) or math.isnan(b) or math.isinf(a) or math.isinf(b):
            return
        scale = max(abs(a), abs(b), 1e-300)
        self.margin = min(self.margin, abs(a - b) / scale)

    def greater(self, a, b, label):
        self.near(a, b)
        result = a > b
        self.hit(label + (":yes" if result else ":no"))
        return result


def length(z):
    return math.sqrt(sum(c * c for c in z))


def add(a, b):
    return [x + y for x, y in zip(a, b)]


def scale(a, s):
    return [x * s for x in a]


def power(r, n):
    try:
        return r ** n
    except (OverflowError, ZeroDivisionError):
        return math.inf


def triplex_power(z, n):
    """z to the nth power: r^n, the angle from the z axis and the turn about it times n."""
    r = length(z)
    theta = math.atan2(math.hypot(z[0], z[1]), z[2])
    phi = math.atan2(z[1], z[0])
    rn = power(r, n)
    return [rn * math.sin(n * theta) * math.cos(n * phi), rn * math.sin(n * theta) * math.sin(n * phi),
            rn * math.cos(n * theta)]


def escaped(z, radius, t):
    """Past the radius, or not a number (a NaN has escaped)."""
    r = length(z)
    if math.isnan(r):
        t.hit("escape:yes")
        return True
    return t.greater(r, radius, "escape")


def box_fold_component(v, limit, t):
    if v > limit:
        t.hit("fold:high")
        return 2 * limit - v
    if v < -limit:
        t.hit("fold:low")
        return -2 * limit - v
    t.hit("fold:within")
    return v


def sphere_fold(z, min_radius, fixed_radius, t):
    r = length(z)
    if r < min_radius:
        t.hit("sphere:inner")
        return scale(z, (fixed_radius / min_radius) ** 2)
    if r < fixed_radius:
        t.hit("sphere:shell")
        return scale(z, (fixed_radius / r) ** 2)
    t.hit("sphere:outside")
    return z


def escape_value(z, radius):
    return length(z) / radius


# The steps of the formulas that take part in hybrids: z <- f(z, c), the corner c.

def step_mandelbulb(z, c, v, t):
    return add(triplex_power(z, int(v[0])), c)


def step_mandelbox(z, c, v, t):
    z = [box_fold_component(x, 1, t) for x in z]
    z = sphere_fold(z, v[2], v[3], t)
    return add(scale(z, v[4]), c)


def step_juliabulb(z, c, v, t):
    return add(triplex_power(z, int(v[0])), v[3:6])


def step_mandelbox_julia(z, c, v, t):
    z = [box_fold_component(x, 1, t) for x in z]
    z = sphere_fold(z, v[2], v[3], t)
    return add(scale(z, v[4]), v[5:8])


def menger_fold(z, v, t):
    s, o = v[1], v[2:5]
    a, b, d = sorted((abs(x) for x in z), reverse=True)
    out = [s * a - o[0] * (s - 1), s * b - o[1] * (s - 1), s * d]
    if t.greater(out[2], 0.5 * o[2] * (s - 1), "middle"):
        out[2] -= o[2] * (s - 1)
    return out


def step_menger(z, c, v, t):
    return menger_fold(z, v, t)


def reflect(z, n, t, label):
    """z reflected in the plane through the origin normal to n when on its negative side."""
    d = sum(a * b for a, b in zip(z, n))
    if d < 0:
        t.hit(label + ":yes")
        nn = sum(a * a for a in n)
        return [a - 2 * d / nn * b for a, b in zip(z, n)]
    t.hit(label + ":no")
    return z


def scale_about(z, s, o):
    return [s * a - b * (s - 1) for a, b in zip(z, o)]


def step_tetrahedron(z, c, v, t):
    z = reflect(z, (1, 1, 0), t, "x+y")
    z = reflect(z, (1, 0, 1), t, "x+z")
    z = reflect(z, (0, 1, 1), t, "y+z")
    return scale_about(z, v[1], v[3:6])


def octahedral_fold(z, t):
    for x in z:
        t.hit("sign:" + ("negative" if x < 0 else "positive"))
    folded = sorted((abs(x) for x in z), reverse=True)
    t.hit("order:" + ("kept" if folded == [abs(x) for x in z] else "changed"))
    return folded


def step_octahedron(z, c, v, t):
    return scale_about(octahedral_fold(z, t), v[1], v[3:6])


def rotate(z, axis, degrees):
    """z turned about a coordinate axis, right-handed."""
    a = math.radians(degrees)
    ca, sa = math.cos(a), math.sin(a)
    i, j = [(1, 2), (2, 0), (0, 1)][axis]
    out = list(z)
    out[i] = ca * z[i] - sa * z[j]
    out[j] = sa * z[i] + ca * z[j]
    return out


def step_kifs(z, c, v, t):
    z = octahedral_fold(z, t)
    for axis in range(3):
        z = rotate(z, axis, v[6 + axis])
    return scale_about(z, v[1], v[3:6])


def step_amazing_surf(z, c, v, t):
    fold = v[2]
    # |x + F| - |x - F| - x: x within the fold, 2F - x above it, -2F - x below it.
    x, y = (abs(a + fold) - abs(a - fold) - a for a in z[:2])
    for a in z[:2]:
        t.hit("fold:" + ("high" if a > fold else "low" if a < -fold else "within"))
    z = sphere_fold([x, y, z[2]], v[3], 1, t)
    return add(scale(z, v[4]), c)


def step_bristorbrot(z, c, v, t):
    x, y, w = z
    return add([x * x - y * y - w * w, y * (2 * x - w), w * (2 * x + y)], c)


# The fields.

def mandelbulb(p, v, parts, t):
    """The program's own Mandelbulb: each step adds the point's power to the point."""
    z = list(p)
    for _ in range(int(v[1])):
        z = add(triplex_power(z, int(v[0])), z)
        if t.greater(length(z) ** 2, 2.0, "escape"):
            break
    return length(z)


def mandelbox(p, v, parts, t):
    """From the origin: fold, sphere fold, scale, add the corner; 1 once past the escape radius."""
    z = [0.0, 0.0, 0.0]
    for _ in range(int(v[0])):
        z = [box_fold_component(x, 1, t) for x in z]
        z = sphere_fold(z, v[2], v[3], t)
        z = add(scale(z, v[4]), p)
        if escaped(z, v[1], t):
            return 1.0
    return 0.0


def escape_time(step, radius_at, count_at):
    def field(p, v, parts, t):
        z = list(p)
        for _ in range(int(v[count_at])):
            z = step(z, p, v, t)
            if t.greater(length(z), v[radius_at], "escape"):
                break
        return escape_value(z, v[radius_at])
    return field


def inside_outside(step, radius_at, count_at):
    def field(p, v, parts, t):
        z = list(p)
        for _ in range(int(v[count_at])):
            z = step(z, p, v, t)
            if escaped(z, v[radius_at], t):
                return 1.0
        return 0.0
    return field


def ifs(step, radius_at):
    def field(p, v, parts, t):
        z = list(p)
        if escaped(z, v[radius_at], t):
            return 1.0
        for _ in range(int(v[0])):
            z = step(z, p, v, t)
            if escaped(z, v[radius_at], t):
                return 1.0
        return 0.0
    return field


def quaternion_julia(p, v, parts, t):
    def product(a, b):
        return [a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
                a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
                a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
                a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]]
    q = [p[0], p[1], p[2], v[6]]
    c = [v[2], v[3], v[4], v[5]]
    for _ in range(int(v[0])):
        q = add(product(q, q), c)
        if t.greater(length(q), v[1], "escape"):
            break
    return length(q) / v[1]


def menger(p, v, parts, t):
    """The sponge of the cube [-1, 1]^3 after as many levels as the iterations."""
    def outside_cube(z):
        far = max(abs(x) for x in z)
        return t.greater(far, 1.0, "cube")
    if v[1] == 3 and list(v[2:5]) == [1, 1, 1]:
        # The thirds of the cube by their base-3 digits: a subcube is taken out where two
        # or more of its digits are the middle one.
        if outside_cube(p):
            return 1.0
        u = [(x + 1) / 2 for x in p]
        for _ in range(int(v[0])):
            digits = []
            for i in range(3):
                d = min(int(math.floor(3 * u[i])), 2)
                for edge in (1 / 3, 2 / 3):
                    t.near(u[i], edge)
                digits.append(d)
                u[i] = 3 * u[i] - d
            if digits.count(1) >= 2:
                t.hit("digits:removed")
                return 1.0
            t.hit("digits:kept")
        return 0.0
    z = list(p)
    if outside_cube(z):
        return 1.0
    for _ in range(int(v[0])):
        z = menger_fold(z, v, t)
        if outside_cube(z):
            return 1.0
    return 0.0


def pseudo_kleinian(p, v, parts, t):
    box, size, thickness, distance = v[1:4], v[4], v[5], v[6]
    z = list(p)
    derivative = 1.0
    for _ in range(int(v[0])):
        for i in range(3):
            t.hit("clamp:" + ("high" if z[i] > box[i] else "low" if z[i] < -box[i] else "within"))
        z = [2 * min(max(a, -b), b) - a for a, b in zip(z, box)]
        r2 = sum(a * a for a in z)
        k = size / r2
        if k > 1:
            t.hit("invert:yes")
        else:
            t.hit("invert:no")
            k = 1.0
        z = scale(z, k)
        derivative *= k
    rxy = math.hypot(z[0], z[1])
    tube, sheet = rxy - thickness, abs(rxy * z[2]) / length(z)
    t.hit("distance:" + ("tube" if tube > sheet else "sheet"))
    return max(tube, sheet) / derivative / distance


def hybrid(p, v, parts, t):
    z = list(p)
    cycle = []
    for name, steps, numbers in parts:
        cycle += [(STEPS[name], numbers)] * steps
    for i in range(int(v[0])):
        step, numbers = cycle[i % len(cycle)]
        z = step(z, p, numbers, t)
        if escaped(z, v[1], t):
            return 1.0
    if int(v[0]) > len(cycle):
        t.hit("cycle:again")
    return 0.0


STEPS = {
    "mandelbulb": step_mandelbulb, "mandelbox": step_mandelbox, "juliabulb": step_juliabulb,
    "mandelbox-julia": step_mandelbox_julia, "menger": step_menger,
    "sierpinski-tetrahedron": step_tetrahedron, "sierpinski-octahedron": step_octahedron,
    "kaleidoscopic-ifs": step_kifs, "amazing-surf": step_amazing_surf, "bristorbrot": step_bristorbrot,
}

# name: field, continuous, box, parameter sets (numbers, parts), the branches each must take.
ESCAPE = {"escape:yes", "escape:no"}
BOX = ESCAPE | {"fold:high", "fold:low", "fold:within", "sphere:inner", "sphere:shell", "sphere:outside"}
FORMULAS = {
    "mandelbulb": (mandelbulb, True, (-1.2, 1.2), [[8, 2], [3, 5], [12, 3]], ESCAPE),
    "mandelbox": (mandelbox, False, (-3, 3), [[4, 4, 0.5, 1, 2], [6, 3, 0.3, 1.2, -1.7], [3, 5, 0.6, 1, 2.5]],
                  BOX),
    "juliabulb": (escape_time(step_juliabulb, 2, 1), True, (-1.5, 1.5),
                  [[8, 6, 2, 0.45, 0.5, 0], [3, 8, 2, -0.5, 0.2, 0.1], [5, 4, 3, 0, 0, 0.8]], ESCAPE),
    "mandelbox-julia": (inside_outside(step_mandelbox_julia, 1, 0), False, (-4, 4),
                        [[5, 6, 0.5, 1, -2.5, 1.5, 1, 0.5], [12, 6, 0.5, 1, -1.8, 0.6, 0.4, 0.2], [6, 4, 0.25, 1, 2, -0.5, 0.1, 0.3]], BOX),
    "quaternion-julia": (quaternion_julia, True, (-1.5, 1.5),
                         [[10, 4, -0.291, -0.399, 0.339, 0.437, 0], [8, 3, -0.2, 0.6, 0.2, 0.2, 0.3]], ESCAPE),
    "menger": (menger, False, (-1.1, 1.1), [[3, 3, 1, 1, 1], [4, 3, 1, 1, 1], [3, 2.6, 0.9, 1, 0.7]],
               {"cube:yes", "cube:no", "digits:removed", "digits:kept", "middle:yes", "middle:no"}),
    "sierpinski-tetrahedron": (ifs(step_tetrahedron, 2), False, (-1.2, 1.2),
                               [[7, 2, 3, 1, 1, 1], [5, 2.3, 2, 1, 0.8, 1.2]],
                               ESCAPE | {l + s for l in ("x+y", "x+z", "y+z") for s in (":yes", ":no")}),
    "sierpinski-octahedron": (ifs(step_octahedron, 2), False, (-1.2, 1.2),
                              [[7, 2, 2, 1, 0, 0], [5, 2.5, 3, 1, 0.2, 0.1]],
                              ESCAPE | {"sign:negative", "sign:positive", "order:kept", "order:changed"}),
    "kaleidoscopic-ifs": (ifs(step_kifs, 2), False, (-1.4, 1.4),
                          [[6, 2.5, 3, 1, 1, 1, 20, 10, 30], [8, 2.2, 3, 1, 1, 1, 0, 0, 12], [6, 2, 2.5, 1, 0.5, 0.8, 20, -30, 45]],
                          ESCAPE | {"sign:negative", "sign:positive", "order:kept", "order:changed"}),
    "amazing-surf": (inside_outside(step_amazing_surf, 1, 0), False, (-3, 3),
                     [[4, 4, 1, 0.5, 1.8], [10, 10, 1, 0.5, 1.8], [8, 6, 0.7, 0.3, -1.6]], BOX),
    "pseudo-kleinian": (pseudo_kleinian, True, (-1.5, 1.5),
                        [[7, 0.92436, 0.90756, 0.92436, 1, 0.01, 0.02], [5, 0.8, 1, 0.9, 0.7, 0.05, 0.01]],
                        {"clamp:high", "clamp:low", "clamp:within", "invert:yes", "invert:no", "distance:tube",
                         "distance:sheet"}),
    "bristorbrot": (escape_time(step_bristorbrot, 1, 0), True, (-2, 1.5), [[8, 2], [5, 3]], ESCAPE),
    "hybrid": (hybrid, False, (-2, 2),
               [([8, 4], [("mandelbox", 1, [4, 4, 0.5, 1, -1.5]), ("mandelbulb", 1, [8, 2])]),
                ([12, 4], [("mandelbox", 2, [4, 4, 0.5, 1, 2]), ("mandelbulb", 1, [8, 2])]),
                ([10, 3], [("juliabulb", 1, [2, 6, 2, 0.3, 0.5, 0]), ("menger", 2, [3, 3, 1, 1, 1])]),
                ([9, 6], [("sierpinski-tetrahedron", 1, [7, 2, 3, 1, 1, 1]),
                          ("kaleidoscopic-ifs", 1, [8, 2.2, 3, 1, 1, 1, 0, 0, 12]),
                          ("amazing-surf", 2, [10, 10, 1, 0.5, 1.8]), ("bristorbrot", 1, [8, 2])]),
                ([8, 5], [("sierpinski-octahedron", 1, [7, 2, 2, 1, 0, 0]),
                          ("mandelbox-julia", 1, [12, 6, 0.5, 1, -1.8, 0.6, 0.4, 0.2])])],
               ESCAPE | {"cycle:again"}),
}


def words(numbers):
    return " ".join(repr(float(x)) for x in numbers)


def main():
    program = sys.argv[1]
    rng = random.Random(20261219)
    lines, expected = [], []
    for name, (field, continuous, (low, high), sets, branches) in FORMULAS.items():
        for entry in sets:
            numbers, parts = entry if isinstance(entry, tuple) else (entry, [])
            lines.append("formula " + name)
            lines.append("numbers " + words(numbers))
            for part, steps, part_numbers in parts:
                lines.append("part %s %d %s" % (part, steps, words(part_numbers)))
            margin = (high - low) / 4
            for _ in range(POINTS):
                p = [rng.uniform(low - margin, high + margin) for _ in range(3)]
                t = Trace()
                value = field(p, numbers, parts, t)
                lines.append("point " + words(p))
                expected.append((name, p, value, t, continuous))
    run = subprocess.run([program], input="\n".join(lines) + "\n", capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("formula_values failed: " + run.stderr)
    got = [float(x) for x in run.stdout.split()]
    if len(got) != len(expected):
        sys.exit("formula_values gave %d values for %d points" % (len(got), len(expected)))

    failures = []
    for name, (field, continuous, box, sets, branches) in FORMULAS.items():
        rows = [(e, g) for e, g in zip(expected, got) if e[0] == name]
        hits = set().union(*(e[3].hits for e, _ in rows))
        missing = branches - hits
        if missing:
            failures.append("%s: no point took %s" % (name, ", ".join(sorted(missing))))
        left_out, worst = 0, 0.0
        for (_, p, value, t, cont), g in rows:
            if t.margin < AMBIGUOUS:
                left_out += 1
                continue
            if math.isnan(value) or math.isnan(g):
                same = math.isnan(value) and math.isnan(g)
                error = 0.0 if same else math.inf
            elif cont:
                error = abs(value - g) / max(abs(value), 1e-300) if value != g else 0.0
            else:
                error = 0.0 if value == g else math.inf
            worst = max(worst, error)
            if error > TOLERANCE and len(failures) < 40:
                failures.append("%s at %r: reference %r, table %r" % (name, p, value, g))
        if left_out > MAX_LEFT_OUT * len(rows):
            failures.append("%s: %d of %d points too near a test to compare" % (name, left_out, len(rows)))
        print("%-24s %6d points, %4d near a test, largest relative difference %.3g" %
              (name, len(rows), left_out, worst))
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("every formula agrees with its reference")


if __name__ == "__main__":
    main()
