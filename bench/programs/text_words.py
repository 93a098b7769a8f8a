# Text processing: a text of 1.2 MB, 10,000 lines of 16 words drawn
# from a vocabulary of 512, split into lines and each line into words;
# every word and every pair of neighbouring words counted in a dict under
# its own name, the long words counted, and each line upper-cased and
# joined again with commas. The program reports the words, the distinct
# words and pairs, the long words, the length of the new text, the largest
# count and the counts of one word and one pair.
def main():
    syl = ["a", "ko", "rin", "te", "su", "mal", "ve", "dor"]
    vocab = [syl[k % 8] + syl[k // 8 % 8] + syl[k // 64] for k in range(512)]
    parts = []
    x = 1
    for i in range(1, 160001):
        x = (x * 75 + 74) % 65537
        parts.append(vocab[x % 512])
        parts.append("\n" if i % 16 == 0 else " ")
    text = "".join(parts)
    counts = {}
    pairs = {}
    upper = []
    words = 0
    long = 0
    for line in text[:-1].split("\n"):
        w = line.split(" ")
        words += len(w)
        for j, word in enumerate(w):
            counts[word] = counts.get(word, 0) + 1
            if len(word) > 6:
                long += 1
            if j > 0:
                pair = w[j - 1] + " " + word
                pairs[pair] = pairs.get(pair, 0) + 1
        upper.append(",".join(w).upper())
    joined = "\n".join(upper)
    top = max(counts.values())
    print(f"{words} {len(counts)} {len(pairs)} {long} {len(joined)} {top} "
          f"{counts['korinte']} {pairs.get('aaa avea', 0)}")


main()
