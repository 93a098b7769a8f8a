-- Text edits: a hundred thousand edits of one text of a megabyte, near its
-- end: in each of 50 rounds a replacement of every "abc", 499 insertions of
-- two characters and 499 deletions of two, and a replacement back. Lua's
-- strings cannot change, so every edit builds the text anew.
local s = string.rep("abcdefghijklmnop", 65536)
local k = 0
for _ = 1, 50 do
  s = s:gsub("abc", "ABC")
  for _ = 1, 499 do
    k = k + 1
    local p = #s - (k * 7919) % 4096
    s = s:sub(1, p - 1) .. "xy" .. s:sub(p)
    local q = #s - (k * 104729) % 4096
    s = s:sub(1, q - 1) .. s:sub(q + 2)
  end
  s = s:gsub("ABC", "abc")
end
print(#s .. " " .. string.find(s, "xy", 1, true))
