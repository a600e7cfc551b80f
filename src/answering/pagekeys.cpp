// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering/pagekeys.h"

namespace sj {

// The window.sjKeys flag makes a second run return at once. For each radio button or checkbox
// whose id contains an underscore, the part before the last underscore is taken as the question
// id. The table around the element with that id becomes the question's single tab stop: it gets
// data-q, tabIndex 0 and a label cut to 60 characters, while its option inputs and links leave the
// tab order.
QString pageKeysScript() {
    // The keydown listener runs in the capture phase and ignores keys pressed with Ctrl, Alt or
    // Meta. Keys 1-9 map to indexes 0-8 and A-H to 0-7, and the option id is the question id plus
    // "_" plus the letter, so "2" and "B" both pick qid_B. Space reuses data-last. A bubbling
    // change event lets the page's own handlers see the new state.
    return QStringLiteral(R"JS((function(){
if (window.sjKeys) return; window.sjKeys = true;
var boxes = document.querySelectorAll('input[type=radio],input[type=checkbox]');
for (var i = 0; i < boxes.length; ++i) {
  var input = boxes[i];
  var cut = input.id.lastIndexOf('_');
  if (cut < 0) continue;
  var qid = input.id.substring(0, cut);
  var head = document.getElementById(qid);
  var block = head ? head.closest('table') : null;
  if (!block) continue;
  input.tabIndex = -1;
  if (!block.dataset.q) {
    block.dataset.q = qid;
    block.tabIndex = 0;
    block.setAttribute('aria-label', (head.innerText || '').substring(0, 60));
    var links = block.querySelectorAll('a');
    for (var k = 0; k < links.length; ++k) links[k].tabIndex = -1;
  }
}
document.addEventListener('keydown', function(e){
  if (e.ctrlKey || e.altKey || e.metaKey) return;
  var block = document.activeElement ? document.activeElement.closest('table[data-q]') : null;
  if (!block) return;
  var qid = block.dataset.q, key = e.key.toUpperCase(), index = -1;
  if (key.length == 1 && key >= '1' && key <= '9') index = key.charCodeAt(0) - 49;
  else if (key.length == 1 && key >= 'A' && key <= 'H') index = key.charCodeAt(0) - 65;
  else if (key == ' ' && block.dataset.last) index = +block.dataset.last;
  else return;
  var input = document.getElementById(qid + '_' + String.fromCharCode(65 + index));
  if (!input) return;
  e.preventDefault();
  if (input.type == 'checkbox') input.checked = !input.checked; else input.checked = true;
  block.dataset.last = index;
  input.dispatchEvent(new Event('change', {bubbles: true}));
}, true);
})();)JS");
}

} // namespace sj
