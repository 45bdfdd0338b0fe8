/* The GUIDs of the steps recorded before CACHESYS.VER_GUID existed: one
   update per guarded step, of the form
     update CACHESYS set VER_GUID = '<32 hexadecimal digits>' where ALIAS = 'DATABASE#<N>'
   Runs once per database, before the first step; the marker row
   GUID_TASK_30379_750 records that it ran. */
