-- Array fill and sum: a million elements written by index, then read back
-- by index and by an array loop.
local n = 1000000
local a = {}
for i = 1, n do
  a[i] = i % 1000
end
local s = 0
for i = 1, n do
  s = s + a[i]
end
for _, e in ipairs(a) do
  s = s + e
end
print(string.format("%.0f", s))
