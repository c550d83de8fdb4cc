// Imported first by the page's entry: the authentication plugin's preparation starts before the
// rest of the page's script is evaluated, and runs beside it.
import { startAuthEarly } from "./initAuth";

startAuthEarly();
