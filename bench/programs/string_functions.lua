-- Text functions: a million calls of the length, substring and upper-case
-- functions on short texts, four calls a round.
local t = "The quick brown fox jumps over the lazy dog"
local n = 0
for i = 1, 250000 do
  local start = i % 40 + 1
  local s = string.upper(string.sub(t, start, start + 3))
  n = n + #s + #t
end
print(n)
