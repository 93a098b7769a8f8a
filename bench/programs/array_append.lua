-- Array appending: a million elements appended one at a time to an empty
-- table, which grows as it fills, then summed by an array loop.
local n = 1000000
local a = {}
for i = 1, n do
  a[#a + 1] = i % 1000
end
local s = 0
for _, e in ipairs(a) do
  s = s + e
end
print(string.format("%d %d", #a, s))
