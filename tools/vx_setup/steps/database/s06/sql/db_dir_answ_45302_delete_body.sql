update MOTCONSU set MOTCONSU_EV_ID = null
  from MOTCONSU, deleted
 where MOTCONSU.MOTCONSU_ID = deleted.MOTCONSU_RESP_ID
