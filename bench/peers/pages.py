"""The pages of the peer comparison: shop product pages of about 20 KB, each with one price between
the markers <b id="price"> and </b>. The same number always gives the same page."""

import random

START_MARKER = '<b id="price">'
END_MARKER = "</b>"

_WORDS = (
    "steel frame handle blade light weight grip finish coated oak walnut travel kitchen garden "
    "durable classic compact warranty delivery stock colour black silver model series edition "
    "precise balanced comfortable tested quality design season spare replacement battery charge "
    "water resistant outdoor indoor energy efficient quiet motor speed setting timer display"
).split()


def path(number):
    return "/p/" + str(number)


def value(number):
    """The price on page number, as the page shows it."""
    return "%d.%02d" % (10 + number * 7 % 990, number * 37 % 100)


def _sentence(rng, words):
    text = " ".join(rng.choice(_WORDS) for _ in range(words))
    return text[0].upper() + text[1:] + "."


def page(number, size):
    """The HTML of page number, about size bytes long (at least size, at most a few hundred more)."""
    rng = random.Random(number)
    name = " ".join(rng.choice(_WORDS).capitalize() for _ in range(3))
    parts = [
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n",
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n",
        "<title>%s | Example Shop</title>\n" % name,
        "<link rel=\"stylesheet\" href=\"/static/shop.css?v=%d\">\n" % rng.randrange(1000),
        "<style>\n.price{font-weight:bold;color:#b00}\n.specs td{padding:2px 8px}\n</style>\n</head>\n<body>\n",
        "<header class=\"top\"><a href=\"/\" class=\"logo\">Example Shop</a>\n<nav><ul>\n",
    ]
    for i in range(24):
        parts.append("<li><a href=\"/c/%d\">%s</a></li>\n" % (i, rng.choice(_WORDS).capitalize()))
    parts.append("</ul></nav></header>\n<main>\n<ol class=\"crumbs\"><li><a href=\"/\">Home</a></li>"
                 "<li><a href=\"/c/%d\">%s</a></li><li>%s</li></ol>\n" % (number % 24, rng.choice(_WORDS), name))
    parts.append("<section class=\"product\" id=\"p%d\">\n<h1>%s</h1>\n" % (number, name))
    for _ in range(4):
        parts.append("<p>%s</p>\n" % " ".join(_sentence(rng, rng.randrange(8, 20)) for _ in range(3)))
    parts.append("<div class=\"buy\"><span class=\"label\">Price:</span> %s%s%s <span class=\"currency\">EUR</span>"
                 "\n<button type=\"submit\" name=\"add\" value=\"%d\">Add to basket</button></div>\n"
                 % (START_MARKER, value(number), END_MARKER, number))
    parts.append("<table class=\"specs\">\n")
    for _ in range(16):
        parts.append("<tr><th>%s</th><td>%s</td></tr>\n" % (rng.choice(_WORDS).capitalize(),
                                                            _sentence(rng, rng.randrange(2, 6))))
    parts.append("</table>\n</section>\n<section class=\"reviews\">\n<h2>Reviews</h2>\n")
    tail = ("</section>\n</main>\n<footer><p>&copy; Example Shop. Prices include VAT.</p></footer>\n"
            "<script src=\"/static/shop.js\" defer></script>\n</body>\n</html>\n")
    length = sum(len(part) for part in parts) + len(tail)
    review = 0
    while length < size:
        review += 1
        text = ("<article class=\"review\" id=\"r%d-%d\"><h3>%s</h3><p class=\"stars\">%d of 5</p><p>%s</p></article>\n"
                % (number, review, _sentence(rng, rng.randrange(2, 6)), rng.randrange(1, 6),
                   " ".join(_sentence(rng, rng.randrange(6, 18)) for _ in range(rng.randrange(2, 5)))))
        parts.append(text)
        length += len(text)
    parts.append(tail)
    return "".join(parts)
