#!/usr/bin/python3
"""Reads the wizard's window as a screen reader does, through AT-SPI, and
drives it with xdotool clicks at its buttons' places.

  screen_reader.py PID WINDOW download   welcome page, Next, download page,
                                         Start, the bar's value once the
                                         download has got under way
  screen_reader.py PID WINDOW failure    Next, Start, and the failure notice
                                         told as a change of its name

Prints what it read; exits 1 with the reason when the tree is not as a
screen reader's user needs it.
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

TITLE = "Brelvo在线升级程序V1.3"
WELCOME_PAGE = "欢迎使用Brelvo在线升级程序"
DOWNLOAD_PAGE = "下载Brelvo的最新版本"
NEXT_BUTTON = ("249", "293")
START_BUTTON = ("246", "293")
# Names that only hidden controls carry: the list of old files, the check
# box and the update address.
HIDDEN_NAMES = {"Brelvo.exe", "Brelvo"}


def fail(message):
    sys.exit("screen reader: " + message)


def pump(seconds):
    """Lets AT-SPI's events in for that long."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.iteration(False):
            pass
        time.sleep(0.05)


def wait_for(what, seconds, probe):
    deadline = time.monotonic() + seconds
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            fail("no %s within %d s" % (what, seconds))
        pump(0.2)


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid and app.childCount > 0:
            return app
    return None


def node(accessible):
    """The accessible as (role, name, value, children), its subtree read."""
    try:
        value = accessible.queryValue().currentValue
    except NotImplementedError:
        value = None
    children = [node(child) for child in accessible if child is not None]
    return (accessible.getRoleName(), accessible.name, value, children)


def show(tree, depth=0):
    role, name, value, children = tree
    line = "  " * depth + "%s %r" % (role, name)
    if value is not None:
        line += " value=%g" % value
    print(line)
    for child in children:
        show(child, depth + 1)


def walk(tree):
    yield tree
    for child in tree[3]:
        yield from walk(child)


def find(tree, role, name=None):
    return [n for n in walk(tree) if n[0] == role and (name is None or n[1] == name)]


def window_tree(pid):
    app = application(pid)
    if app is None:
        return None
    windows = [child for child in app if child is not None]
    if len(windows) != 1:
        return None
    return node(windows[0])


def check_common(tree):
    role, name = tree[0], tree[1]
    if (role, name) != ("dialog", TITLE):
        fail("the window is a %s named %r, not a dialog named %r" % (role, name, TITLE))
    for n in walk(tree):
        if n[1] in HIDDEN_NAMES or n[0] in ("list", "list item", "check box", "text", "entry"):
            fail("a hidden control is exposed: %s %r" % (n[0], n[1]))
        if n[0] == "label" and not n[1]:
            fail("a label without text is exposed")
        if n[0] in ("panel", "page tab", "progress bar") and not n[1]:
            fail("a %s has no name" % n[0])
    pages = find(tree, "page tab")
    if len(pages) != 1:
        fail("%d pages are exposed, not the one shown: %s" % (len(pages), [p[1] for p in pages]))
    return pages[0]


def check_welcome(tree):
    page = check_common(tree)
    if page[1] != WELCOME_PAGE:
        fail("the welcome page is named %r" % page[1])
    if [n[1] for n in find(page, "panel")] != ["升级说明"]:
        fail("the welcome page's group box is not named 升级说明")
    labels = [n[1] for n in find(page, "label")]
    if len(labels) != 2 or labels[0] != WELCOME_PAGE or not labels[1].startswith("本程序将帮助您将Brelvo升级"):
        fail("the welcome page's texts are %r" % labels)
    buttons = [n[1] for n in find(page, "push button")]
    if buttons != ["上一步 (B)", "下一步 (N)", "退出"]:
        fail("the welcome page's buttons are %r" % buttons)


def download_page(tree):
    page = check_common(tree)
    if page[1] != DOWNLOAD_PAGE:
        return None
    return page


def bar_of(page):
    bars = find(page, "progress bar", "下载进度")
    if len(bars) != 1:
        fail("the download page has no progress bar named 下载进度: %r" % [n[:3] for n in walk(page)])
    return bars[0]


def buttons_of(page):
    return [n[1] for n in find(page, "push button")]


def click(window, place):
    subprocess.run(["xdotool", "mousemove", "--window", window, place[0], place[1], "click", "1"], check=True)


def main():
    pid, window, scenario = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    names_told = []

    def on_name_changed(event):
        names_told.append((event.source.getRoleName(), event.source.name))

    pyatspi.Registry.registerEventListener(on_name_changed, "object:property-change:accessible-name")
    # A screen reader that keeps a copy of the tree learns of a control
    # shown or hidden from its container.
    children_told = []

    def on_children_changed(event):
        children_told.append((event.source.getRoleName(), event.source.name))

    pyatspi.Registry.registerEventListener(on_children_changed, "object:children-changed")

    def wait_for_children_told(container):
        wait_for("change of the controls %s %r shows" % container, 30, lambda: container in children_told)
        children_told.clear()

    tree = wait_for("accessible window", 30, lambda: window_tree(pid))
    show(tree)
    check_welcome(tree)

    pump(0.5)
    children_told.clear()
    click(window, NEXT_BUTTON)
    page = wait_for("download page", 30, lambda: download_page(window_tree(pid)))
    wait_for_children_told(("layered pane", ""))
    show(page)
    if page[1] != DOWNLOAD_PAGE:
        fail("the download page is named %r" % page[1])
    if [n[1] for n in find(page, "panel")] != ["下载与更新"]:
        fail("the download page's group box is not named 下载与更新")
    notice = find(page, "label")
    if not notice or not notice[0][1].startswith("根据服务器及网络的繁忙状况"):
        fail("the download notice is not there: %r" % notice)
    if bar_of(page)[2] != 0:
        fail("the bar starts at %r" % bar_of(page)[2])
    if buttons_of(page) != ["开始下载"]:
        fail("before Start the download page offers %r" % buttons_of(page))

    click(window, START_BUTTON)
    if scenario == "download":
        def under_way():
            page = download_page(window_tree(pid))
            return page if page and 0 < bar_of(page)[2] < 100 else None
        page = wait_for("value of the bar between 0 and 100", 60, under_way)
        show(page)
        wait_for_children_told(("page tab", DOWNLOAD_PAGE))
        if buttons_of(page) != ["下载/更新中"]:
            fail("while downloading the download page offers %r" % buttons_of(page))
    elif scenario == "failure":
        def reason_told():
            return [name for role, name in names_told if role == "label" and "\n原因：" in name]
        told = wait_for("failure notice told by its name", 60, reason_told)
        print("told: %r" % told[-1])
        page = download_page(window_tree(pid))
        show(page)
        if find(page, "label")[0][1] != told[-1]:
            fail("the notice reads %r, not what was told" % find(page, "label")[0][1])
        if bar_of(page)[2] != 0:
            fail("after the failure the bar is at %r" % bar_of(page)[2])
        if buttons_of(page) != ["运行"]:
            fail("after the failure the download page offers %r" % buttons_of(page))
    else:
        fail("no such scenario: " + scenario)
    print("screen reader (%s): read as expected" % scenario)


if __name__ == "__main__":
    main()
