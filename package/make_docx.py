#!/usr/bin/env python3
"""Turns the manual's markdown into a Word document (.docx).

    make_docx.py MANUAL.md OUTPUT.docx [--version X.Y.Z] [--set NAME=VALUE]... [--demo]

Understands the little markdown the manual uses: "# " title, "## " and
"### " headings, "- " list items and paragraphs (lines joined until a blank
line), and **bold** within a line. The indented lines under a list item
continue it on lines of their own: a message in bold, its meaning below.
A line "![caption](picture.png)" is a picture (its path relative to the
manual) with its caption below it; the line "[目录]" is the table of
contents, a link to each heading after it.

The build settings reach the text as @NAME@, filled in with --set NAME=VALUE
(a placeholder without a value is an error). A line that begins with
"[demo] " belongs to the demo package only: kept, without the mark, with
--demo, left out otherwise.
The document is built with python-docx (Debian's python3-docx) on its
default template, with the manual's own styles; the archive's time stamps
are fixed, so the same text gives the same bytes. With --version the title
page names the release under the title ("版本 X.Y.Z").
"""
import datetime
import io
import os
import re
import struct
import sys
import zipfile

try:
    import docx
except ImportError:
    # Debian's package is seen by Debian's own interpreter, which the build
    # uses (Python3_EXECUTABLE, the top-level CMakeLists.txt); a python3 that
    # comes first on PATH (pyenv, a virtualenv) may not have it.
    sys.exit("make_docx.py: python-docx is missing (Debian: python3-docx; "
             "scripts/setup.sh installs it)")
from docx.opc.constants import RELATIONSHIP_TYPE as RT  # noqa: E402
from docx.oxml import OxmlElement  # noqa: E402
from docx.oxml.ns import qn  # noqa: E402
from docx.enum.text import WD_ALIGN_PARAGRAPH  # noqa: E402
from docx.shared import Cm, Pt, Twips  # noqa: E402

FONT = "宋体"
FIXED_TIME = (2024, 6, 18, 0, 0, 0)

# The manual's paragraph styles: python-docx's name of the template style,
# the size in points, bold, the space before and after in twips and the
# outline level.
HEADINGS = {
    "Title": ("Title", 18, True, 0, 240, None),
    "Heading1": ("Heading 1", 15, True, 360, 120, 0),
    "Heading2": ("Heading 2", 12, True, 240, 80, 1),
}
LIST_ITEM = "List Paragraph"
CONTENTS_MARK = "[目录]"
CONTENTS_TITLE = "目录"
DEMO_MARK = "[demo] "
PICTURE = re.compile(r"^!\[(.*)\]\((.+)\)$")
PLACEHOLDER = re.compile(r"@([A-Z][A-Z0-9_]*)@")
# A window picture's width on the page for each of its pixels: the tool's
# 420-pixel window comes out 9 cm wide.
PICTURE_CM_PER_PIXEL = 9.0 / 420

# Parts of the default template that the manual has no use for: its
# thumbnail (a picture of another document), its application properties
# (they name the Word that made the template), the Word 2010 copy of the
# styles and the custom XML item.
UNUSED_PACKAGE_PARTS = (RT.THUMBNAIL, RT.EXTENDED_PROPERTIES)
UNUSED_DOCUMENT_PARTS = ("http://schemas.microsoft.com/office/2007/relationships/stylesWithEffects",
                         RT.CUSTOM_XML)


def oxml(tag, children=(), **attrs):
    """A WordprocessingML element for what python-docx has no call for."""
    element = OxmlElement(tag)
    for key, value in attrs.items():
        element.set(qn("w:" + key), str(value))
    for child in children:
        element.append(child)
    return element


def set_defaults(styles):
    """The document's defaults: the manual's font for every script at 10.5
    points, Chinese as the East Asian language, 6 points after a paragraph
    and lines at 1.25. They replace the template's theme fonts and Latin
    languages."""
    defaults = styles.element.find(qn("w:docDefaults"))
    for child in list(defaults):
        defaults.remove(child)
    fonts = oxml("w:rFonts", ascii=FONT, hAnsi=FONT, eastAsia=FONT, cs=FONT)
    defaults.append(oxml("w:rPrDefault", [oxml("w:rPr", [
        fonts, oxml("w:sz", val=21), oxml("w:lang", val="en-US", eastAsia="zh-CN")])]))
    defaults.append(oxml("w:pPrDefault", [oxml("w:pPr", [
        oxml("w:spacing", after=120, line=300, lineRule="auto")])]))


def cleared(style):
    """The template's style with its own paragraph and character formatting
    taken away, so that only the defaults and what is set here apply."""
    for child in (style.element.pPr, style.element.rPr):
        if child is not None:
            style.element.remove(child)
    return style


def set_styles(document):
    styles = document.styles
    set_defaults(styles)
    cleared(styles["Normal"])
    for name, size, bold, before, after, outline in HEADINGS.values():
        style = cleared(styles[name])
        style.font.size = Pt(size)
        style.font.bold = bold
        style.paragraph_format.keep_with_next = True
        style.paragraph_format.space_before = Twips(before)
        style.paragraph_format.space_after = Twips(after)
        if outline is not None:
            style.element.get_or_add_pPr().append(oxml("w:outlineLvl", val=outline))

    item = cleared(styles[LIST_ITEM])
    item.paragraph_format.space_after = Twips(60)
    item.paragraph_format.left_indent = Twips(420)
    item.paragraph_format.first_line_indent = Twips(-300)

    # The space after a paragraph and the space before the next add up (a
    # heading keeps its distance from the text above it). Without this the
    # template's settings let a reader such as LibreOffice take only the
    # larger of the two. (The default template's settings have a w:compat.)
    compat = document.settings.element.find(qn("w:compat"))
    compat.insert(0, oxml("w:doNotUseHTMLParagraphAutoSpacing"))


def add_runs(paragraph, text):
    """The runs of a text: "**" switches bold on and off, "\\n" breaks the
    line and "\\t" is a tab (python-docx writes both as elements of their
    own)."""
    for i, piece in enumerate(re.split(r"\*\*", text)):
        if piece:
            run = paragraph.add_run(piece)
            if i % 2:
                run.bold = True


def parse(markdown):
    """Yields (style, text) blocks."""
    pending = []
    item = []  # the lines of the list item being read

    def flush():
        if pending:
            yield (None, "".join(pending))
            pending.clear()
        if item:
            yield ("ListItem", "•\t" + "\n".join(item))
            item.clear()
    for raw in markdown.splitlines():
        line = raw.strip()
        if not line:
            yield from flush()
        elif item and raw[:1] in (" ", "\t") and not line.startswith("- "):
            item.append(line)
        elif line == CONTENTS_MARK:
            yield from flush()
            yield ("Contents", "")
        elif PICTURE.match(line):
            yield from flush()
            yield ("Picture", line)
        elif line.startswith("### "):
            yield from flush()
            yield ("Heading2", line[4:])
        elif line.startswith("## "):
            yield from flush()
            yield ("Heading1", line[3:])
        elif line.startswith("# "):
            yield from flush()
            yield ("Title", line[2:])
        elif line.startswith("- "):
            yield from flush()
            item.append(line[2:])
        else:
            if item:
                yield from flush()
            pending.append(line)
    yield from flush()


def title_of(markdown):
    for style_id, text in parse(markdown):
        if style_id == "Title":
            return text
    return ""


def filled(markdown, values, demo):
    """The manual for one build: the demo's lines kept or left out, the
    build settings filled in."""
    lines = []
    for raw in markdown.splitlines():
        stripped = raw.lstrip()
        if stripped.startswith(DEMO_MARK):
            if not demo:
                continue
            raw = raw[:len(raw) - len(stripped)] + stripped[len(DEMO_MARK):]
        lines.append(raw)

    def value(match):
        if match.group(1) not in values:
            raise KeyError(f"the manual uses @{match.group(1)}@, which has no value (--set)")
        return values[match.group(1)]
    return PLACEHOLDER.sub(value, "\n".join(lines) + "\n")


def add_picture(document, line, directory):
    """The picture at its size on the page, centred, its caption below."""
    caption, path = PICTURE.match(line).groups()
    path = os.path.join(directory, path)
    with open(path, "rb") as f:
        data = f.read()
    width_pixels = struct.unpack(">I", data[16:20])[0]  # the PNG header's width
    paragraph = document.add_paragraph()
    paragraph.alignment = WD_ALIGN_PARAGRAPH.CENTER
    paragraph.paragraph_format.keep_with_next = True
    paragraph.add_run().add_picture(io.BytesIO(data), width=Cm(width_pixels * PICTURE_CM_PER_PIXEL))
    label = document.add_paragraph()
    label.alignment = WD_ALIGN_PARAGRAPH.CENTER
    label.add_run(caption).font.size = Pt(9)


def bookmark(paragraph, number, name):
    """Marks a heading as the target of a contents link."""
    p = paragraph._p
    p.insert(1 if p.pPr is not None else 0, oxml("w:bookmarkStart", id=number, name=name))
    p.append(oxml("w:bookmarkEnd", id=number))


def add_contents(document, headings):
    """The table of contents: each heading after it as a link to it,
    second-level headings indented."""
    title = document.add_paragraph(style=HEADINGS["Heading1"][0])
    title.add_run(CONTENTS_TITLE)
    for level, text, name in headings:
        paragraph = document.add_paragraph()
        paragraph.paragraph_format.space_after = Twips(40)
        paragraph.paragraph_format.left_indent = Twips(0 if level == "Heading1" else 420)
        link = oxml("w:hyperlink", anchor=name, history=1)
        run = oxml("w:r")
        run.append(oxml("w:t"))
        run[0].text = text
        link.append(run)
        paragraph._p.append(link)


def build(markdown, directory=".", version=None):
    document = docx.Document()
    set_styles(document)
    body = document.element.body
    for paragraph in document.paragraphs:  # the template's empty one
        body.remove(paragraph._p)
    blocks = list(parse(markdown))
    # Every heading after the contents gets a bookmark for its link.
    headings, targets, seen_contents = [], {}, False
    for index, (style_id, text) in enumerate(blocks):
        if style_id == "Contents":
            seen_contents = True
        elif seen_contents and style_id in ("Heading1", "Heading2"):
            name = f"_Toc{len(headings) + 1:04d}"
            headings.append((style_id, text.replace("**", ""), name))
            targets[index] = (len(headings), name)
    for index, (style_id, text) in enumerate(blocks):
        if style_id == "Contents":
            add_contents(document, headings)
            continue
        if style_id == "Picture":
            add_picture(document, text, directory)
            continue
        if style_id is None:
            style = None
        elif style_id == "ListItem":
            style = LIST_ITEM
        else:
            style = HEADINGS[style_id][0]
        paragraph = document.add_paragraph(style=style)
        add_runs(paragraph, text)
        if index in targets:
            bookmark(paragraph, *targets[index])
        if style_id == "Title" and version:
            # The release this manual belongs to, on the title page.
            document.add_paragraph("版本 " + version)

    # A4 portrait, the margins of a Chinese Word document.
    section = document.sections[0]
    section.page_width, section.page_height = Twips(11906), Twips(16838)
    section.top_margin = section.bottom_margin = Twips(1440)
    section.left_margin = section.right_margin = Twips(1800)
    section.header_distance, section.footer_distance = Twips(851), Twips(992)
    section.gutter = Twips(0)

    properties = document.core_properties
    properties.title = title_of(markdown)
    properties.author = "TAVO"
    properties.language = "zh-CN"
    properties.created = properties.modified = datetime.datetime(*FIXED_TIME)
    properties.last_modified_by = ""
    properties.comments = ""
    properties.revision = 1

    package_rels = document.part.package.rels
    for rid in [rid for rid, rel in package_rels.items() if rel.reltype in UNUSED_PACKAGE_PARTS]:
        del package_rels[rid]
    for rid in [rid for rid, rel in document.part.rels.items()
                if rel.reltype in UNUSED_DOCUMENT_PARTS]:
        del document.part.rels[rid]
    return document


def fixed_times(data):
    """The archive again, every member with the same fixed time stamp."""
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(data)) as source, \
            zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for member in source.infolist():
            info = zipfile.ZipInfo(member.filename, FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, source.read(member))
    return out.getvalue()


def main():
    args, values, demo, version = [], {}, False, None
    argv = sys.argv[1:]
    while argv:
        arg = argv.pop(0)
        if arg == "--version" and argv:
            version = argv.pop(0)
        elif arg == "--demo":
            demo = True
        elif arg == "--set" and argv and "=" in argv[0]:
            name, value = argv.pop(0).split("=", 1)
            values[name] = value
        else:
            args.append(arg)
    if len(args) != 2:
        sys.stderr.write("usage: make_docx.py MANUAL.md OUTPUT.docx [--version X.Y.Z] [--set NAME=VALUE]... [--demo]\n")
        return 2
    with open(args[0], encoding="utf-8") as f:
        markdown = f.read()
    try:
        markdown = filled(markdown, values, demo)
    except KeyError as error:
        sys.stderr.write(f"make_docx.py: {error.args[0]}\n")
        return 1
    saved = io.BytesIO()
    build(markdown, os.path.dirname(os.path.abspath(args[0])), version).save(saved)
    with open(args[1], "wb") as f:
        f.write(fixed_times(saved.getvalue()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
