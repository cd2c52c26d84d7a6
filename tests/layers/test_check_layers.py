"""The layering check on small source trees: what it refuses and what it lets through."""
import importlib.util
import pathlib

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check_layers.py"
spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)


CASES = [
    # (file, its text, fault expected)
    ("bridge/a.cpp", '#include "support/json.hpp"\n#include "runtime/main_queue.hpp"\n', None),
    ("app/run.cpp", '#include "window/main_window.hpp"\n#include <gtk/gtk.h>\n', None),
    ("window/w.hpp", "#include <webkit2/webkit2.h>\n#include <glib.h>\n#include <gio/gio.h>\n", None),
    ("support/x.cpp", '#include "x.hpp"\n#include <string>\n', None),
    ("runtime/main_queue.cpp", '#include "bridge/window_handle.hpp"\n', "from bridge/ above it"),
    ("bridge/modules/app.cpp", '  #  include "app/run.hpp"\n', "from app/ above it"),
    ("bridge/handle.cpp", '#include "program/context.hpp"\n', "from program/ above it"),
    ("program/commands.cpp", '#include "bridge/resolver.hpp"\n#include "assets/icon.hpp"\n', None),
    ("program/builder.cpp", '#include "window/main_window.hpp"\n', "from window/ above it"),
    ("program/context.cpp", "#include <webkit2/webkit2.h>\n", "only window/ and app/"),
    ("window/main_window.cpp", '#include "program/context.hpp"\n', None),
    ("config/url.cpp", '#include "assets/scheme.hpp"\n', "from assets/ above it"),
    # Quoted names are found beside the including file first, as the compiler does.
    ("support/up.cpp", '#include "../window/keys.hpp"\n', "from window/ above it"),
    ("window/down.cpp", '#include "../support/json.hpp"\n', None),
    ("runtime/angle.cpp", "#include <bridge/handle.hpp>\n", "from bridge/ above it"),
    ("bridge/b.cpp", "#include <gtk/gtk.h>\n", "only window/ and app/"),
    ("runtime/r.cpp", "#include <gdk/gdk.h>\n", "only window/ and app/"),
    ("assets/icon.cpp", "#include <gdk-pixbuf/gdk-pixbuf.h>\n", "only window/ and app/"),
    ("support/s.cpp", "#include <jsc/jsc.h>\n", "only window/ and app/"),
    ("support/quoted.cpp", '#include "gtk/gtk.h"\n', "only window/ and app/"),
    ("shell/old.cpp", '#include "support/json.hpp"\n', "no place in the layer order"),
    ("loose.cpp", "", "outside every layer folder"),
]


@pytest.mark.parametrize("name,text,fault", CASES, ids=[c[0] + ("" if c[2] is None else " refused") for c in CASES])
def test_one_file(tmp_path, name, text, fault):
    path = tmp_path / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    faults = check_layers.check(tmp_path)
    if fault is None:
        assert faults == []
    else:
        assert len(faults) == 1 and fault in faults[0], faults
        assert faults[0].startswith(name)


def test_the_tree_passes():
    assert check_layers.check(SCRIPT.parent.parent / "src") == []
