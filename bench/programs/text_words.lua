-- Text processing: a text of 1.2 MB, 10,000 lines of 16 words drawn
-- from a vocabulary of 512, split into lines and each line into words;
-- every word and every pair of neighbouring words counted in a table
-- under its own name, the long words counted, and each line upper-cased
-- and joined again with commas. The program reports the words, the
-- distinct words and pairs, the long words, the length of the new text,
-- the largest count and the counts of one word and one pair.
local syl = {"a", "ko", "rin", "te", "su", "mal", "ve", "dor"}
local vocab = {}
for k = 0, 511 do
  vocab[k + 1] = syl[k % 8 + 1] .. syl[k // 8 % 8 + 1] .. syl[k // 64 + 1]
end
local parts = {}
local x = 1
for i = 1, 160000 do
  x = (x * 75 + 74) % 65537
  parts[#parts + 1] = vocab[x % 512 + 1]
  parts[#parts + 1] = i % 16 == 0 and "\n" or " "
end
local text = table.concat(parts)
local counts, pairs_, upper = {}, {}, {}
local words, long, distinct, npairs = 0, 0, 0, 0
for line in string.gmatch(text, "([^\n]*)\n") do
  local w = {}
  for word in string.gmatch(line, "[^ ]+") do
    w[#w + 1] = word
  end
  words = words + #w
  for j, word in ipairs(w) do
    local c = counts[word]
    if c == nil then distinct = distinct + 1; c = 0 end
    counts[word] = c + 1
    if #word > 6 then long = long + 1 end
    if j > 1 then
      local pair = w[j - 1] .. " " .. word
      local p = pairs_[pair]
      if p == nil then npairs = npairs + 1; p = 0 end
      pairs_[pair] = p + 1
    end
  end
  upper[#upper + 1] = string.upper(table.concat(w, ","))
end
local joined = table.concat(upper, "\n")
local top = 0
for _, c in pairs(counts) do
  if c > top then top = c end
end
print(words .. " " .. distinct .. " " .. npairs .. " " .. long .. " " .. #joined .. " " .. top
      .. " " .. counts["korinte"] .. " " .. (pairs_["aaa avea"] or 0))
