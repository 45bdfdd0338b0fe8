if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[FK_BLOCK_PARAMS_BLOCK]') and OBJECTPROPERTY(id, N'IsForeignKey') = 1)
ALTER TABLE [dbo].[BLOCK_PARAMS] DROP CONSTRAINT FK_BLOCK_PARAMS_BLOCK
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[BLOCK]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
drop table [dbo].[BLOCK]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[BLOCK_PARAMS]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
drop table [dbo].[BLOCK_PARAMS]
GO
CREATE TABLE [dbo].[BLOCK] (
	[BLOCK_ID] [int] NOT NULL ,
	[PROCESS_ID] [int] NOT NULL ,
	[TABLE_NAME] [varchar] (150) NULL ,
	[BLOCK_ITEM_ID] [int] NOT NULL ,
	[BLOCK_DESC] [varchar] (4000) NULL ,
	[USER_NAME] [varchar] (255) NULL ,
	[CREATION_DATE] [datetime] NOT NULL ,
	[HOST_NAME] [varchar] (20) NULL 
) ON [PRIMARY]
GO
CREATE TABLE [dbo].[BLOCK_PARAMS] (
	[BLOCK_PARAMS_ID] [int] NOT NULL ,
	[BLOCK_ID] [int] NOT NULL ,
	[PARAM_ID] [int] NOT NULL ,
	[PARAM_TYPE] [int] NOT NULL ,
	[PARAM_CRITERIUM] [int] NOT NULL ,
	[START_VALUE] [varchar] (255) NULL ,
	[END_VALUE] [varchar] (255) NULL 
) ON [PRIMARY]
GO
ALTER TABLE [dbo].[BLOCK] WITH NOCHECK ADD 
	CONSTRAINT [PK_BLOCK] PRIMARY KEY  CLUSTERED 
	(
		[BLOCK_ID]
	)  ON [PRIMARY] 
GO
ALTER TABLE [dbo].[BLOCK_PARAMS] WITH NOCHECK ADD 
	CONSTRAINT [PK_BLOCK_PARAMS] PRIMARY KEY  CLUSTERED 
	(
		[BLOCK_PARAMS_ID]
	)  ON [PRIMARY] 
GO
ALTER TABLE [dbo].[BLOCK_PARAMS] ADD 
	CONSTRAINT [FK_BLOCK_PARAMS_BLOCK] FOREIGN KEY 
	(
		[BLOCK_ID]
	) REFERENCES [dbo].[BLOCK] (
		[BLOCK_ID]
	)
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[IsExistsProcID]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[IsExistsProcID]
GO
CREATE PROCEDURE IsExistsProcID
  @ProcId int,
  @res bit OUTPUT
AS
  declare @spid int
  select @spid = 0
  select @spid = spid from master.dbo.sysprocesses where spid = @ProcId
  if @spid > 0
    select @res = 1
  else
    select @res = 0
