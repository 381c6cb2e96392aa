// A layer of the link probe has nothing in it: only its links count.
