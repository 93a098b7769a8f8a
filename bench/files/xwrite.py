# The same XML value file of 100,000 elements written by hand: escaped
# texts, one line each; the file's size.
import os


def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace(" ", "&#32;").replace("\r", "&#13;").replace("\n", "&#10;"))


def main():
    a = [("item %d <%d>" % (i, i % 97)) if i % 2 == 0 else i * 7 for i in range(100000)]
    parts = ["<TORVAN>\r\n"]
    parts.extend("<L>%s</L>\r\n" % escape(str(v)) for v in a)
    parts.append("</TORVAN>\r\n")
    with open("out.xml", "wb") as f:
        f.write("".join(parts).encode("cp1252"))
    print(os.path.getsize("out.xml"))


main()
