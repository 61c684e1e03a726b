// Drives a report page in a headless browser the way a reader would: opens
// an entry, types into the filters, sorts the table. Appended to a copy of
// the page after its own script; writes what it saw as JSON into a "pre"
// element with the id test-results, last in the body (with <, > and & as \u
// escapes, so that the dumped DOM shows it as written).
(function () {
  var out = { errors: window.__reportErrors || [] };
  function texts(nodes) {
    return Array.prototype.map.call(nodes, function (node) { return node.textContent; });
  }
  function visibleEntries() {
    // Entries whose lists are all shown: a closed entry's children are hidden.
    var all = document.querySelectorAll("#tree li");
    return Array.prototype.filter.call(all, function (li) {
      for (var up = li.parentElement; up && up.id !== "tree"; up = up.parentElement) if (up.hidden) return false;
      return true;
    }).map(function (li) { return li.querySelector(".label").textContent; });
  }
  function bomColumn(index) {
    return texts(document.querySelectorAll("#bom tbody tr td:nth-child(" + (index + 1) + ")"));
  }
  function typeInto(id, text) {
    var input = document.getElementById(id);
    input.value = text;
    input.dispatchEvent(new Event("input"));
  }
  function sortBy(title) {
    var buttons = document.querySelectorAll("#bom thead th button");
    for (var i = 0; i < buttons.length; i++) if (buttons[i].textContent === title) buttons[i].click();
  }
  try {
    out.scripts = document.scripts.length;
    out.title = document.title;
    out.counts = texts(document.querySelectorAll("#counts li"));
    out.entries = visibleEntries();
    out.closedListsDrawn = document.querySelectorAll("#tree li ul[hidden]").length;
    out.listsDrawn = document.querySelectorAll("#tree ul").length;
    // Open every closed entry once, the first level first.
    var toggles = document.querySelectorAll("#tree button.toggle[aria-expanded=false]");
    for (var t = 0; t < toggles.length; t++) toggles[t].click();
    out.opened = visibleEntries();
    typeInto("tree-filter", "RIM");
    out.filtered = visibleEntries();
    out.marks = texts(document.querySelectorAll("#tree mark"));
    typeInto("tree-filter", "no such thing");
    out.filteredNothing = visibleEntries();
    out.treeNote = document.getElementById("tree-note").textContent;
    typeInto("tree-filter", "");
    out.bomHeader = texts(document.querySelectorAll("#bom thead th"));
    out.bomNames = bomColumn(1);
    out.bomQuantities = bomColumn(4);
    sortBy("quantity");
    out.sortedUp = bomColumn(4);
    out.sortUp = document.querySelectorAll("#bom th[aria-sort=ascending]").length;
    sortBy("quantity");
    out.sortedDown = bomColumn(4);
    sortBy("name");
    out.sortedByName = bomColumn(1);
    typeInto("bom-filter", "wheel");
    out.bomFiltered = bomColumn(1);
    typeInto("bom-filter", "");
    out.diffShown = !document.getElementById("diff-section").hidden;
    out.changes = Array.prototype.map.call(document.querySelectorAll("#diff li, #bom-diff li"), function (li) {
      var word = li.querySelector(".word");
      return { list: li.parentElement.id, className: li.className, word: word ? word.textContent : null,
               text: li.textContent, background: getComputedStyle(li).backgroundColor };
    });
    out.warningsShown = !document.getElementById("warnings-section").hidden;
    out.warnings = texts(document.querySelectorAll("#warnings h3, #warnings li"));
  } catch (error) {
    out.errors.push("driver: " + error);
  }
  var pre = document.createElement("pre");
  pre.id = "test-results";
  pre.textContent = JSON.stringify(out).replace(/[<>&]/g, function (c) {
    return "\\u00" + c.charCodeAt(0).toString(16);
  });
  document.body.appendChild(pre);
})();
