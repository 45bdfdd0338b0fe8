trigger tI_PATIENTS on PATIENTS for INSERT as
begin
declare  @numrows int,
         @nullcnt int,
         @validcnt int,
         @errno   int,
         @errmsg  varchar(255),
         @errchild  varchar(255),
         @errparent  varchar(255)
set @numrows = @@rowcount
if @numrows = 0 or dbo.TriggersEnabled() = 0
  return
select @nullcnt = 0

insert REC_VERSION(TABLE_NAME,UNIREC_ID,REC_GUID,VERSION_GUID,ISDELETED,PATIENTS_ID)
select 'PATIENTS',PATIENTS_ID,NEWID(),NEWID(),0,PATIENTS_ID from inserted

Declare
  @DBKERNEL_USER_ID int,
  @DBKERNEL_HOST_DATABASE_ID int,
  @DBKERNEL_SERVER_DATE DateTime

update t set KRN_GUID = convert(varchar(36), dbo.orv_guid())
from PATIENTS t, inserted i
where t.PATIENTS_ID = i.PATIENTS_ID
  and IsNull(i.KRN_GUID, '') = ''

set @DBKERNEL_USER_ID = (select USER_ID From KRN_SYS_SESSIONS with (nolock) where SESSION_ID = @@SPID)
set @DBKERNEL_HOST_DATABASE_ID = (select top 1 RM_DATABASES_ID from RM_DATABASES where IS_LOCAL = 1)
set @DBKERNEL_SERVER_DATE = GetDate()
set @DBKERNEL_SERVER_DATE = DateAdd(ms, -DatePart(ms, @DBKERNEL_SERVER_DATE), @DBKERNEL_SERVER_DATE)

update t set
  KRN_CREATE_DATE = @DBKERNEL_SERVER_DATE,
  KRN_CREATE_USER_ID = @DBKERNEL_USER_ID,
  KRN_CREATE_DATABASE_ID = @DBKERNEL_HOST_DATABASE_ID
from PATIENTS t, inserted i
where t.PATIENTS_ID = i.PATIENTS_ID

return

usererror:
  raiserror (100000, 16, 1, @errmsg)
  rollback transaction
  return

error:
  raiserror (@errno, 16, 1, @errchild, @errparent)
  rollback transaction
end
