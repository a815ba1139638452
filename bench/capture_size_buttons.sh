# Sourced by the measurement scripts: where the "Capture Size" buttons are in the control window.

# The y of the centre of the button labelled $1 ("100K" ... "8.0 MP"); all are at x 40.
button_y() {
  case "$1" in
    100K) echo 148 ;; 300K) echo 182 ;; 480K) echo 216 ;; "1.3 MP") echo 251 ;;
    "2.0 MP") echo 285 ;; "3.0 MP") echo 319 ;; "4.0 MP") echo 354 ;; "5.0 MP") echo 388 ;;
    "6.0 MP") echo 422 ;; "8.0 MP") echo 457 ;; *) echo "unknown size $1" >&2; exit 2 ;;
  esac
}
