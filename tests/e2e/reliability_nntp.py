# The reliability suite's checks of reply forms beyond framing: overview lines and the head
# and body of an article. The newsreader that checks framing is drav_e2e.NewsReader.
from drav_e2e import FramingError


def check_overview(line, first, last):
    """Splits one XOVER line and checks its form; gives its fields."""
    fields = line.split(b"\t")
    if len(fields) != 8:
        raise FramingError("overview line without 8 tab-separated fields: %r" % line[:120])
    number = int(fields[0])
    if not first <= number <= last:
        raise FramingError("overview line %d outside %d-%d" % (number, first, last))
    if fields[5] and not (fields[5].startswith(b"<") and fields[5].endswith(b">")):
        raise FramingError("References overview field is %r" % fields[5])
    for field in (fields[6], fields[7]):
        if not field.isdigit():
            raise FramingError("numeric overview field is %r" % field)
    return fields


def split_article(lines):
    """Head (name -> value, continuation lines joined) and body lines of an ARTICLE reply."""
    try:
        blank = lines.index(b"")
    except ValueError as err:
        raise FramingError("article without an empty line after its head") from err
    head = {}
    unfolded = []
    for line in lines[:blank]:
        if line[:1] in (b" ", b"\t") and unfolded:
            unfolded[-1] += line
        else:
            unfolded.append(line)
    for line in unfolded:
        name, sep, value = line.partition(b": ")
        if not sep:
            raise FramingError("head line without a name: %r" % line[:120])
        head[name.decode("latin-1")] = value
    return head, lines[blank + 1:]
