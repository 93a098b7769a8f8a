# The same XML value file read with the standard XML parser; the count and
# total length of the elements.
import xml.etree.ElementTree as ET


def main():
    root = ET.parse("values.xml").getroot()
    texts = [(e.text or "") for e in root]
    print("%d %d" % (len(texts), sum(len(t) for t in texts)))


main()
