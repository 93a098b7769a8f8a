# The Mandelbrot set on a grid of 250 x 250 points (real part -2 to 1,
# imaginary part -1 to 1), at most 200 iterations each: the points that
# stay inside and the iterations made in all (in a function, as Python
# code runs with local variables).
def main():
    inside = 0
    total = 0
    for y in range(250):
        ci = y * 2 / 250 - 1
        for x in range(250):
            cr = x * 3 / 250 - 2
            zr = 0.0
            zi = 0.0
            k = 0
            while k < 200 and zr * zr + zi * zi <= 4:
                t = zr * zr - zi * zi + cr
                zi = 2 * zr * zi + ci
                zr = t
                k = k + 1
            if k == 200:
                inside = inside + 1
            total = total + k
    print(inside, total)


main()
