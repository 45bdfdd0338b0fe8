trigger tI_PERSON on PERSON for INSERT as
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
select @validcnt = count(*) from inserted I
  left join DEPT Z with (nolock)
    on Z.DEPT_ID = I.DEPT_ID
  where (I.DEPT_ID is null) or Z.DEPT_ID is not null
if @validcnt != @numrows
begin
  select @errno = 51001, @errchild = 'PERSON', @errparent = 'DEPT'
  goto error
end


insert REC_VERSION(TABLE_NAME,UNIREC_ID,REC_GUID,VERSION_GUID,ISDELETED)
select 'PERSON',PERSON_ID,NEWID(),NEWID(),0 from inserted

Declare
  @DBKERNEL_USER_ID int,
  @DBKERNEL_HOST_DATABASE_ID int,
  @DBKERNEL_SERVER_DATE DateTime

update t set KRN_GUID = convert(varchar(36), dbo.orv_guid())
from PERSON t, inserted i
where t.PERSON_ID = i.PERSON_ID
  and IsNull(i.KRN_GUID, '') = ''

set @DBKERNEL_USER_ID = (select USER_ID From KRN_SYS_SESSIONS with (nolock) where SESSION_ID = @@SPID)
set @DBKERNEL_HOST_DATABASE_ID = (select top 1 RM_DATABASES_ID from RM_DATABASES where IS_LOCAL = 1)
set @DBKERNEL_SERVER_DATE = GetDate()
set @DBKERNEL_SERVER_DATE = DateAdd(ms, -DatePart(ms, @DBKERNEL_SERVER_DATE), @DBKERNEL_SERVER_DATE)

update t set
  KRN_CREATE_DATE = @DBKERNEL_SERVER_DATE,
  KRN_CREATE_USER_ID = @DBKERNEL_USER_ID,
  KRN_CREATE_DATABASE_ID = @DBKERNEL_HOST_DATABASE_ID
from PERSON t, inserted i
where t.PERSON_ID = i.PERSON_ID

return

usererror:
  raiserror (100000, 16, 1, @errmsg)
  rollback transaction
  return

error:
  raiserror (@errno, 16, 1, @errchild, @errparent)
  rollback transaction
end
