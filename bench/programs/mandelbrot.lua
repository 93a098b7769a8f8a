-- The Mandelbrot set on a grid of 250 x 250 points (real part -2 to 1,
-- imaginary part -1 to 1), at most 200 iterations each: the points that
-- stay inside and the iterations made in all.
local inside, total = 0, 0
for y = 0, 249 do
  local ci = y * 2 / 250 - 1
  for x = 0, 249 do
    local cr = x * 3 / 250 - 2
    local zr, zi, k = 0.0, 0.0, 0
    while k < 200 and zr * zr + zi * zi <= 4 do
      local t = zr * zr - zi * zi + cr
      zi = 2 * zr * zi + ci
      zr = t
      k = k + 1
    end
    if k == 200 then inside = inside + 1 end
    total = total + k
  end
end
print(inside .. " " .. total)
